// The console keyboard through fake system calls: the lock flags it writes,
// the other flags it keeps, and which terminal it picks.
#include "keyboard_console_linux.h"

#include "lock_keys.h"

#include <gtest/gtest.h>

#include <linux/kd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Differs from 0, standard input, so the log shows which descriptor a call used.
constexpr int TtyFd = 7;

// Logs each call with its descriptor and keeps Flags as the terminal's state, so a write shows up
// in the next read.
class TFakeConsole final : public TConsoleCalls {
public:
    bool StdinIsVt = true;
    // A negative value, such as -1, plays a program without a controlling terminal.
    int TtyResult = TtyFd;
    bool TtyIsVt = true;
    std::uint8_t Flags = 0;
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
    bool GetKbLed(int Fd, std::uint8_t& Value) override
    {
        Calls.push_back("GetKbLed(" + std::to_string(Fd) + ")");
        // The value is handed out before the hook runs: the first reader gets the old flags and
        // only the second read sees what the hook changed.
        Value = Flags;
        if (AfterFirstRead) {
            AfterFirstRead();
            // Cleared after its one run, so later reads leave Flags alone.
            AfterFirstRead = nullptr;
        }
        return true;
    }
    bool SetKbLed(int Fd, std::uint8_t Value) override
    {
        Calls.push_back("SetKbLed(" + std::to_string(Fd) + "," + std::to_string(Value) + ")");
        Flags = Value;
        return true;
    }
    void Close(int Fd) override { Calls.push_back("Close(" + std::to_string(Fd) + ")"); }
};

// The defaults a terminal returns to on reset: Num Lock on, Caps Lock on.
constexpr std::uint8_t Defaults = (K_NUMLOCK | K_CAPSLOCK) << 4;

// One switch of one lock: the flags before it, the key and the state asked for, and the byte that
// must be written.
struct TCase {
    const char* Name;
    std::uint8_t Flags;
    TKeyType KeyCode;
    bool bOn;
    // An int, because -1 has to stay apart from every value a flag byte can hold.
    int Written;  // the flags written, or -1 for no write
};

// Scroll Lock is 1, Num Lock 2 and Caps Lock 4, and Defaults is 6 << 4 = 0x60.
// OnKeepsCapsScrollAndDefaults thus starts at 0x65 and writes 0x67, while OffKeepsTheOthers goes
// from 0x66 to 0x64.
const TCase Cases[] = {
    {"OnFromOff", 0, ktNumLock, true, K_NUMLOCK},
    {"OnKeepsCapsScrollAndDefaults", K_CAPSLOCK | K_SCROLLLOCK | Defaults, ktNumLock, true,
     K_CAPSLOCK | K_SCROLLLOCK | K_NUMLOCK | Defaults},
    {"OffKeepsTheOthers", K_NUMLOCK | K_CAPSLOCK | Defaults, ktNumLock, false, K_CAPSLOCK | Defaults},
    {"OnWhenOnWritesNothing", K_NUMLOCK | Defaults, ktNumLock, true, -1},
    {"OffWhenOffWritesNothing", K_SCROLLLOCK, ktNumLock, false, -1},
    {"CapsLock", K_NUMLOCK, ktCapsLock, true, K_NUMLOCK | K_CAPSLOCK},
    {"ScrollLock", K_SCROLLLOCK | K_NUMLOCK, ktScrollLock, false, K_NUMLOCK},
};

void PrintTo(const TCase& Case, std::ostream* Out) { *Out << Case.Name; }

class ConsoleKeyboardTest : public testing::TestWithParam<TCase> {};

TEST_P(ConsoleKeyboardTest, WrittenFlags)
{
    const TCase& Case = GetParam();
    TFakeConsole Console;
    Console.Flags = Case.Flags;
    // The keyboard keeps a reference to Console, so Console is declared first and outlives it.
    TConsoleKeyboard Keyboard(Console, 0, false);

    SetLedState(Keyboard, Case.KeyCode, Case.bOn);

    // The first read is GetKeyboardState taking the state to change; the second is
    // SetKeyboardState fetching the flags afresh. The second happens even when nothing is then
    // written.
    std::vector<std::string> Expected = {"GetKbLed(0)", "GetKbLed(0)"};
    if (Case.Written >= 0)
        Expected.push_back("SetKbLed(0," + std::to_string(Case.Written) + ")");
    EXPECT_EQ(Console.Calls, Expected);
    EXPECT_EQ(Keyboard.Win32Platform(), 1U);
}

INSTANTIATE_TEST_SUITE_P(Table, ConsoleKeyboardTest, testing::ValuesIn(Cases), testing::PrintToStringParamName());

TEST(ConsoleKeyboard, LockSwitchedSinceTheReadIsKept)
{
    TFakeConsole Console;
    Console.Flags = Defaults;
    // Caps Lock goes on between the program's read and its write.
    Console.AfterFirstRead = [&Console] { Console.Flags |= K_CAPSLOCK; };
    TConsoleKeyboard Keyboard(Console, 0, false);

    // The first read returns 0x60, after which the hook makes the flags 0x64. SetKeyboardState
    // reads 0x64, finds only Num Lock changed by the caller and writes 0x66. Building the byte
    // from the first read would give 0x62 and switch Caps Lock off again.
    SetLedState(Keyboard, ktNumLock, true);

    EXPECT_EQ(Console.Flags, K_NUMLOCK | K_CAPSLOCK | Defaults);
}

TEST(ConsoleKeyboard, StateBytesHoldTheToggleBitOnly)
{
    TFakeConsole Console;
    Console.Flags = K_NUMLOCK | K_SCROLLLOCK | Defaults;
    TConsoleKeyboard Keyboard(Console, 0, false);
    TKeyboardState KBState;
    // A filler with bit 0 set, so a byte that GetKeyboardState failed to clear would read as a
    // lock that is on.
    KBState.fill(0x55);

    Keyboard.GetKeyboardState(KBState);

    EXPECT_EQ(KBState[0x90], 1);
    EXPECT_EQ(KBState[0x91], 1);
    // Caps Lock is off although its default bit is set in Flags: the defaults in bits 4-6 must not
    // be taken for the current locks.
    EXPECT_EQ(KBState[0x14], 0);
    EXPECT_EQ(KBState[0x41], 0);
}

// What each terminal answers, whether a keyboard must come back, and the exact calls made for it.
struct TOpenCase {
    const char* Name;
    bool StdinIsVt;
    int TtyResult;
    bool TtyIsVt;
    bool Found;
    std::vector<std::string> Calls;  // through opening and closing again
};

// Close appears only for the descriptor that OpenTty returned, whether the terminal was used or
// turned down. Standard input is left open, and a failed open has nothing to close.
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

    std::unique_ptr<TKeyboardApi> Keyboard = OpenConsoleKeyboard(Console);
    EXPECT_EQ(Keyboard != nullptr, Case.Found);
    if (Keyboard) {
        // Reading the state puts the descriptor the keyboard really uses into the log.
        TKeyboardState KBState{};
        Keyboard->GetKeyboardState(KBState);
    }
    // Destroyed before the comparison, because Close is logged by the keyboard's destructor.
    Keyboard.reset();

    EXPECT_EQ(Console.Calls, Case.Calls);
}

INSTANTIATE_TEST_SUITE_P(Table, OpenConsoleKeyboardTest, testing::ValuesIn(OpenCases),
                         testing::PrintToStringParamName());

}  // namespace
