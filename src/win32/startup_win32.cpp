// The Windows entry point: the raw command line from GetCommandLineW, split by
// the program's own rules rather than the C runtime's argv.
#include "command_line.h"
#include "lock_keys.h"
#include "output_device.h"
#include "program.h"

#include <memory>

#include <windows.h>

#include <string_view>

int wmain(int /*argc*/, wchar_t** /*argv*/)
{
    const auto* Raw = reinterpret_cast<const char16_t*>(GetCommandLineW());
    const TParams Params = SplitCommandLine(Raw != nullptr ? std::u16string_view(Raw) : std::u16string_view());
    const std::unique_ptr<TLockKeys> LockKeys = MakeSystemLockKeys();
    return RunProgram(Params, StdOutputDevice(), StdErrorDevice(), *LockKeys);
}
