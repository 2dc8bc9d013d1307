// The keyboard on Windows: user32's keyboard functions, and the platform
// identifier from the version query made once at start-up.
#include "lock_keys_user32.h"

#include <windows.h>

#include <memory>

namespace {

DWORD QueryPlatformId()
{
    OSVERSIONINFOW Info{};
    Info.dwOSVersionInfoSize = sizeof(Info);
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif
    // Stays 0 when the query fails, which selects the direct write.
    if (GetVersionExW(&Info) == 0)
        return 0;
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
    return Info.dwPlatformId;
}

// Recorded before the main block runs, as part of start-up.
const DWORD RecordedPlatformId = QueryPlatformId();

class TWin32Keyboard final : public TKeyboardApi {
public:
    bool GetKeyboardState(TKeyboardState& KBState) override { return ::GetKeyboardState(KBState.data()) != 0; }

    bool SetKeyboardState(const TKeyboardState& KBState) override
    {
        TKeyboardState Copy = KBState;
        return ::SetKeyboardState(Copy.data()) != 0;
    }

    unsigned MapVirtualKeyW(unsigned Code, unsigned MapType) override { return ::MapVirtualKeyW(Code, MapType); }

    void keybd_event(std::uint8_t Vk, std::uint8_t Scan, std::uint32_t Flags, std::uintptr_t ExtraInfo) override
    {
        ::keybd_event(Vk, Scan, Flags, ExtraInfo);
    }

    std::uint32_t Win32Platform() override { return RecordedPlatformId; }
};

}  // namespace

std::unique_ptr<TLockKeys> MakeSystemLockKeys()
{
    return std::make_unique<TUser32LockKeys>(std::make_unique<TWin32Keyboard>());
}
