#include "keyboard_console_linux.h"

#include "virtual_keys.h"

#include <linux/kd.h>

#include <unistd.h>

namespace {

// KDSKBLED refuses any bit outside the flags and their defaults.
constexpr std::uint8_t KbLedBits = 0x77;

struct TLockFlag {
    std::uint8_t Vk;
    std::uint8_t Flag;
};

constexpr TLockFlag LockFlags[] = {
    {VK_CAPITAL, K_CAPSLOCK},
    {VK_NUMLOCK, K_NUMLOCK},
    {VK_SCROLL, K_SCROLLLOCK},
};

}  // namespace

TConsoleKeyboard::~TConsoleKeyboard()
{
    if (FOwnsFd)
        FCalls.Close(FFd);
}

bool TConsoleKeyboard::GetKeyboardState(TKeyboardState& KBState)
{
    // The console tells nothing about keys held down, so bit 7 stays clear.
    KBState.fill(0);
    std::uint8_t Flags = 0;
    if (!FCalls.GetKbLed(FFd, Flags))
        return false;
    for (const TLockFlag& Lock : LockFlags)
        KBState[Lock.Vk] = (Flags & Lock.Flag) != 0 ? KeyToggledBit : 0;
    FLastRead = KBState;
    return true;
}

bool TConsoleKeyboard::SetKeyboardState(const TKeyboardState& KBState)
{
    // The flags are read afresh and only the locks the caller changed are
    // touched: another lock switched since the read, and the default flags
    // the terminal returns to on reset, stay as they are.
    std::uint8_t Flags = 0;
    if (!FCalls.GetKbLed(FFd, Flags))
        return false;
    std::uint8_t Wanted = Flags;
    for (const TLockFlag& Lock : LockFlags) {
        if (!ToggleChanged(FLastRead, KBState, Lock.Vk))
            continue;
        const bool bOn = (KBState[Lock.Vk] & KeyToggledBit) != 0;
        Wanted = static_cast<std::uint8_t>(bOn ? Wanted | Lock.Flag : Wanted & ~Lock.Flag);
    }
    if (Wanted == Flags)
        return true;
    return FCalls.SetKbLed(FFd, Wanted & KbLedBits);
}

// A virtual terminal takes its state directly; there is no key to strike.
unsigned TConsoleKeyboard::MapVirtualKeyW(unsigned /*Code*/, unsigned /*MapType*/) { return 0; }

void TConsoleKeyboard::keybd_event(std::uint8_t /*Vk*/, std::uint8_t /*Scan*/, std::uint32_t /*Flags*/,
                                   std::uintptr_t /*ExtraInfo*/)
{
}

std::uint32_t TConsoleKeyboard::Win32Platform() { return VER_PLATFORM_WIN32_WINDOWS; }

std::unique_ptr<TKeyboardApi> OpenConsoleKeyboard(TConsoleCalls& Calls)
{
    if (Calls.IsVt(STDIN_FILENO))
        return std::make_unique<TConsoleKeyboard>(Calls, STDIN_FILENO, false);
    const int Fd = Calls.OpenTty();
    if (Fd < 0)
        return nullptr;
    if (!Calls.IsVt(Fd)) {
        Calls.Close(Fd);
        return nullptr;
    }
    return std::make_unique<TConsoleKeyboard>(Calls, Fd, true);
}
