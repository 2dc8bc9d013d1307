// The console keyboard through fake system calls, driven by the Linux lock-key
// control as the program drives it: the flags it writes, the other flags it
// keeps, the failures it reports, and which terminal it picks.
#include "console/keyboard.h"

#include "keyboard_sources_fake.h"
#include "test_helpers.h"

#include <gtest/gtest.h>

#include <linux/kd.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int TtyFd = 7;

// The bits of KDGKBLED and KDSKBLED: the three lock flags and their defaults.
constexpr unsigned KbLedFlagsAndDefaults = 0x77;

class TFakeConsole final : public TConsoleCalls {
public:
    bool StdinIsVt = true;
    int TtyResult = TtyFd;
    bool TtyIsVt = true;
    std::uint8_t Flags = 0;
    int GetError = 0;
    int SetError = 0;
    bool IgnoresWrites = false;  // takes KDSKBLED and keeps the flags as they were
    std::function<void()> AfterFirstRead;  // may change Flags behind the keyboard's back
    std::vector<std::string> Calls;

    int OpenTty() override
    {
        Calls.emplace_back("OpenTty");
        return TtyResult;
    }
    bool IsVt(int Fd) override
    {
        Calls.push_back("IsVt(" + std::to_string(Fd) + ")");
        return Fd == 0 ? StdinIsVt : TtyIsVt;
    }
    int GetKbLed(int Fd, std::uint8_t& Value) override
    {
        Calls.push_back("GetKbLed(" + std::to_string(Fd) + ")");
        if (GetError != 0)
            return GetError;
        Value = Flags;
        if (AfterFirstRead)
            std::exchange(AfterFirstRead, nullptr)();
        return 0;
    }
    int SetKbLed(int Fd, std::uint8_t Value) override
    {
        Calls.push_back("SetKbLed(" + std::to_string(Fd) + "," + std::to_string(Value) + ")");
        if (SetError != 0)
            return SetError;
        // As the kernel does: any bit outside the flags and their defaults is refused.
        if ((Value & ~KbLedFlagsAndDefaults) != 0)
            return EINVAL;
        if (!IgnoresWrites)
            Flags = Value;
        return 0;
    }
    void Close(int Fd) override { Calls.push_back("Close(" + std::to_string(Fd) + ")"); }
};

// The defaults a terminal returns to on reset: Num Lock on, Caps Lock on.
constexpr std::uint8_t Defaults = (K_NUMLOCK | K_CAPSLOCK) << 4;

const std::string Read = "GetKbLed(0)";

std::string Write(int Flags) { return "SetKbLed(0," + std::to_string(Flags) + ")"; }

struct TCase {
    const char* Name;
    std::uint8_t Flags;
    TKeyType KeyCode;
    bool bOn;
    int GetError;
    int SetError;
    bool IgnoresWrites;
    std::vector<std::string> Calls;
    std::u16string Error;  // the message raised, empty for none
};

// The rows are broken by hand, so that each case still reads as one row.
// clang-format off
const TCase Cases[] = {
    {"OnFromOff", 0, ktNumLock, true, 0, 0, false, {Read, Read, Write(K_NUMLOCK), Read}, u""},
    {"OnKeepsCapsScrollAndDefaults", K_CAPSLOCK | K_SCROLLLOCK | Defaults, ktNumLock, true, 0, 0, false,
     {Read, Read, Write(K_CAPSLOCK | K_SCROLLLOCK | K_NUMLOCK | Defaults), Read}, u""},
    {"OffKeepsTheOthers", K_NUMLOCK | K_CAPSLOCK | Defaults, ktNumLock, false, 0, 0, false,
     {Read, Read, Write(K_CAPSLOCK | Defaults), Read}, u""},
    {"OnWhenOnWritesNothing", K_NUMLOCK | Defaults, ktNumLock, true, 0, 0, false, {Read}, u""},
    {"OffWhenOffWritesNothing", K_SCROLLLOCK, ktNumLock, false, 0, 0, false, {Read}, u""},
    {"CapsLock", K_NUMLOCK, ktCapsLock, true, 0, 0, false, {Read, Read, Write(K_NUMLOCK | K_CAPSLOCK), Read}, u""},
    {"ScrollLock", K_SCROLLLOCK | K_NUMLOCK, ktScrollLock, false, 0, 0, false,
     {Read, Read, Write(K_NUMLOCK), Read}, u""},
    {"ReadRefused", 0, ktNumLock, true, EIO, 0, false, {Read},
     u"Cannot read the lock keys of the virtual terminal: Input/output error"},
    {"SwitchRefused", 0, ktNumLock, true, 0, EPERM, false, {Read, Read, Write(K_NUMLOCK)},
     u"Cannot switch Num Lock on the virtual terminal: Operation not permitted"},
    {"SwitchWithoutEffect", K_NUMLOCK, ktNumLock, false, 0, 0, true, {Read, Read, Write(0), Read},
     u"Num Lock is still on after switching it off"},
    // A read with bits outside the flags and their defaults: they are not written back.
    {"BitsBesideTheFlagsAreNotWritten", 0x88 | K_CAPSLOCK, ktNumLock, true, 0, 0, false,
     {Read, Read, Write(K_CAPSLOCK | K_NUMLOCK), Read}, u""},
};
// clang-format on

void PrintTo(const TCase& Case, std::ostream* Out) { *Out << Case.Name; }

class ConsoleKeyboardTest : public testing::TestWithParam<TCase> {};

TEST_P(ConsoleKeyboardTest, CallsAndOutcome)
{
    const TCase& Case = GetParam();
    TFakeConsole Console;
    Console.Flags = Case.Flags;
    Console.GetError = Case.GetError;
    Console.SetError = Case.SetError;
    Console.IgnoresWrites = Case.IgnoresWrites;
    TFakeKeyboardSources Sources(std::make_unique<TConsoleKeyboard>(Console, 0, false));
    TLinuxLockKeys LockKeys(Sources);

    const std::u16string Error = KeyboardErrorOf([&] { LockKeys.SetLedState(Case.KeyCode, Case.bOn); });

    EXPECT_EQ(Console.Calls, Case.Calls);
    EXPECT_EQ(Error, Case.Error);
}

INSTANTIATE_TEST_SUITE_P(Table, ConsoleKeyboardTest, testing::ValuesIn(Cases), testing::PrintToStringParamName());

TEST(ConsoleKeyboard, LockSwitchedSinceTheReadIsKept)
{
    TFakeConsole Console;
    Console.Flags = Defaults;
    // Caps Lock goes on between the program's first read and its write.
    Console.AfterFirstRead = [&Console] { Console.Flags |= K_CAPSLOCK; };
    TFakeKeyboardSources Sources(std::make_unique<TConsoleKeyboard>(Console, 0, false));
    TLinuxLockKeys LockKeys(Sources);

    LockKeys.SetLedState(ktNumLock, true);

    EXPECT_EQ(Console.Flags, K_NUMLOCK | K_CAPSLOCK | Defaults);
}

struct TOpenCase {
    const char* Name;
    bool StdinIsVt;
    int TtyResult;
    bool TtyIsVt;
    bool Found;
    std::vector<std::string> Calls;  // through opening, one read and closing again
};

const TOpenCase OpenCases[] = {
    {"StdinFirst", true, TtyFd, true, true, {"IsVt(0)", "GetKbLed(0)"}},
    {"TtyWhenStdinIsNot", false, TtyFd, true, true, {"IsVt(0)", "OpenTty", "IsVt(7)", "GetKbLed(7)", "Close(7)"}},
    {"TtyThatIsNoVtIsClosed", false, TtyFd, false, false, {"IsVt(0)", "OpenTty", "IsVt(7)", "Close(7)"}},
    {"NoControllingTerminal", false, -1, true, false, {"IsVt(0)", "OpenTty"}},
};

void PrintTo(const TOpenCase& Case, std::ostream* Out) { *Out << Case.Name; }

class OpenConsoleKeyboardTest : public testing::TestWithParam<TOpenCase> {};

TEST_P(OpenConsoleKeyboardTest, ChosenTerminal)
{
    const TOpenCase& Case = GetParam();
    TFakeConsole Console;
    Console.StdinIsVt = Case.StdinIsVt;
    Console.TtyResult = Case.TtyResult;
    Console.TtyIsVt = Case.TtyIsVt;

    std::unique_ptr<TLockKeyboard> Keyboard = OpenConsoleKeyboard(Console);
    EXPECT_EQ(Keyboard != nullptr, Case.Found);
    if (Keyboard)
        Keyboard->IsOn(ktNumLock);
    Keyboard.reset();

    EXPECT_EQ(Console.Calls, Case.Calls);
}

INSTANTIATE_TEST_SUITE_P(Table, OpenConsoleKeyboardTest, testing::ValuesIn(OpenCases),
                         testing::PrintToStringParamName());

}  // namespace
