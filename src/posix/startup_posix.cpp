// The entry point on POSIX systems: the arguments as the shell gives them.
#include "command_line_posix.h"
#include "lock_keys.h"
#include "output_device.h"
#include "program.h"
#include "standard_streams.h"

#include <memory>

#include <csignal>

int main(int argc, char** argv)
{
    HoldClosedStandardStreams();
    // A reader that has gone must show up as a failed write, which the text
    // file knows how to treat, not as a signal that ends the process.
    std::signal(SIGPIPE, SIG_IGN);
    const TParams Params = ParamsFromArgv(argc, argv);
    const std::unique_ptr<TLockKeys> LockKeys = MakeSystemLockKeys();
    return RunProgram(Params, StdOutputDevice(), StdErrorDevice(), *LockKeys);
}
