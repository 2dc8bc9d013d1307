#include "console/keyboard.h"

#include "keyboard_error.h"
#include "system_error.h"

#include <linux/kd.h>

#include <unistd.h>

namespace {

// KDSKBLED refuses any bit outside the flags and their defaults.
constexpr std::uint8_t KbLedBits = 0x77;

constexpr TPerKey<std::uint8_t> Flags = {K_CAPSLOCK, K_NUMLOCK, K_SCROLLLOCK};

std::uint8_t FlagOf(TKeyType Key) { return ForKey(Flags, Key); }

}  // namespace

TConsoleKeyboard::~TConsoleKeyboard()
{
    if (FOwnsFd)
        FCalls.Close(FFd);
}

std::uint8_t TConsoleKeyboard::Flags()
{
    std::uint8_t Value = 0;
    if (const int Error = FCalls.GetKbLed(FFd, Value); Error != 0)
        throw EKeyboardError(u"Cannot read the lock keys of the virtual terminal: " + SystemErrorText(Error));
    return Value;
}

bool TConsoleKeyboard::IsOn(TKeyType Key) { return (Flags() & FlagOf(Key)) != 0; }

void TConsoleKeyboard::Put(TKeyType Key, bool bOn)
{
    // Read afresh, so that another lock switched since the last read is kept.
    const std::uint8_t Now = Flags();
    const std::uint8_t Flag = FlagOf(Key);
    const auto Wanted = static_cast<std::uint8_t>(bOn ? Now | Flag : Now & ~Flag);
    if (Wanted == Now)
        return;
    if (const int Error = FCalls.SetKbLed(FFd, Wanted & KbLedBits); Error != 0) {
        throw EKeyboardError(u"Cannot switch " + std::u16string(LockKeyName(Key)) + u" on the virtual terminal: " +
                             SystemErrorText(Error));
    }
}

std::unique_ptr<TLockKeyboard> OpenConsoleKeyboard(TConsoleCalls& Calls)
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
