// Lock-key control on Linux: which keyboard is chosen (the Wayland session's,
// else the named X display, else a virtual terminal, else an error the main
// block reports, all settled
// at the first switch), and the rule that a key is switched only where it
// differs and read back afterwards.
#include "lock_keys_linux.h"

#include "Brimsel.h"
#include "keyboard_error.h"
#include "program.h"
#include "test_fakes.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

/// A keyboard of three lock keys that records each call.
class TFakeLockKeyboard final : public TLockKeyboard {
public:
    bool On[3] = {false, false, false};
    bool PutTakesEffect = true;
    std::vector<std::string> Calls;

    bool IsOn(TKeyType Key) override
    {
        Calls.push_back("IsOn(" + std::to_string(Key) + ")");
        return On[Key];
    }
    void Put(TKeyType Key, bool bOn) override
    {
        Calls.push_back("Put(" + std::to_string(Key) + (bOn ? ",on)" : ",off)"));
        if (PutTakesEffect)
            On[Key] = bOn;
    }
};

class TFakeSources final : public TKeyboardSources {
public:
    bool Wayland = false;
    bool WaylandAnswers = true;
    std::optional<std::string> Display;
    bool DisplayOpens = true;
    bool ConsoleFound = true;
    bool KeysOn = false;  // the state of every key on the keyboard made
    bool PutTakesEffect = true;
    std::vector<std::string> Calls;
    TFakeLockKeyboard* Made = nullptr;

    bool SessionIsWayland() override
    {
        Calls.emplace_back("SessionIsWayland");
        return Wayland;
    }
    std::unique_ptr<TLockKeyboard> OpenWayland() override
    {
        Calls.emplace_back("OpenWayland");
        if (!WaylandAnswers)
            throw EKeyboardError(u"Cannot reach the Wayland compositor");
        return Make();
    }
    const char* DisplayName() override
    {
        Calls.emplace_back("DisplayName");
        return Display ? Display->c_str() : nullptr;
    }
    std::unique_ptr<TLockKeyboard> OpenX11(const std::string& Name) override
    {
        Calls.push_back("OpenX11(" + Name + ")");
        if (!DisplayOpens)
            throw EKeyboardError(u"Cannot connect to the X display " + std::u16string(Name.begin(), Name.end()));
        return Make();
    }
    std::unique_ptr<TLockKeyboard> OpenConsole() override
    {
        Calls.emplace_back("OpenConsole");
        return ConsoleFound ? Make() : nullptr;
    }

private:
    std::unique_ptr<TLockKeyboard> Make()
    {
        auto Keyboard = std::make_unique<TFakeLockKeyboard>();
        for (bool& On : Keyboard->On)
            On = KeysOn;
        Keyboard->PutTakesEffect = PutTakesEffect;
        Made = Keyboard.get();
        return Keyboard;
    }
};

struct TChoiceCase {
    const char* Name;
    bool Wayland;
    bool WaylandAnswers;
    std::optional<std::string> Display;
    bool DisplayOpens;
    bool ConsoleFound;
    std::vector<std::string> Calls;
    std::u16string Error;  // the message raised, empty when a keyboard is found
};

const std::u16string NoKeyboard =
    u"No keyboard to switch: DISPLAY names no X display, and neither standard input nor /dev/tty is a virtual terminal";

// The rows are broken by hand, so that each case still reads as one row.
// clang-format off
const TChoiceCase ChoiceCases[] = {
    {"WaylandBeforeItsXServer", true, true, ":0", true, true, {"SessionIsWayland", "OpenWayland"}, u""},
    {"WaylandWithoutDisplay", true, true, std::nullopt, true, true, {"SessionIsWayland", "OpenWayland"}, u""},
    {"WaylandThatDoesNotAnswerIsAnError", true, false, ":0", true, true, {"SessionIsWayland", "OpenWayland"},
     u"Cannot reach the Wayland compositor"},
    {"DisplayThatOpens", false, true, ":3", true, true, {"SessionIsWayland", "DisplayName", "OpenX11(:3)"}, u""},
    {"DisplayThatDoesNotOpenIsAnError", false, true, ":3", false, true,
     {"SessionIsWayland", "DisplayName", "OpenX11(:3)"}, u"Cannot connect to the X display :3"},
    {"NoDisplayTakesConsole", false, true, std::nullopt, true, true,
     {"SessionIsWayland", "DisplayName", "OpenConsole"}, u""},
    {"EmptyDisplayTakesConsole", false, true, "", true, true, {"SessionIsWayland", "DisplayName", "OpenConsole"},
     u""},
    {"NeitherIsAnError", false, true, std::nullopt, true, false, {"SessionIsWayland", "DisplayName", "OpenConsole"},
     NoKeyboard},
};
// clang-format on

void PrintTo(const TChoiceCase& Case, std::ostream* Out) { *Out << Case.Name; }

class KeyboardChoiceTest : public testing::TestWithParam<TChoiceCase> {};

TEST_P(KeyboardChoiceTest, ChoiceAtFirstUse)
{
    const TChoiceCase& Case = GetParam();
    TFakeSources Sources;
    Sources.Wayland = Case.Wayland;
    Sources.WaylandAnswers = Case.WaylandAnswers;
    Sources.Display = Case.Display;
    Sources.DisplayOpens = Case.DisplayOpens;
    Sources.ConsoleFound = Case.ConsoleFound;
    TLinuxLockKeys LockKeys(Sources);
    EXPECT_TRUE(Sources.Calls.empty()) << "nothing is opened before the first switch";

    std::u16string Error;
    try {
        LockKeys.SetLedState(ktNumLock, false);
        ASSERT_NE(Sources.Made, nullptr);
        EXPECT_EQ(Sources.Made->Calls, std::vector<std::string>{"IsOn(1)"}) << "calls reach the keyboard";
    } catch (const EKeyboardError& E) {
        Error = E.Message();
    }
    EXPECT_EQ(Error, Case.Error);
    EXPECT_EQ(Sources.Calls, Case.Calls)
        << "opened once, the console only without a display, neither in a Wayland session";
}

INSTANTIATE_TEST_SUITE_P(Table, KeyboardChoiceTest, testing::ValuesIn(ChoiceCases), testing::PrintToStringParamName());

struct TSwitchCase {
    const char* Name;
    int KeyCode;  // int so that a value outside the enumeration can be given
    bool WasOn;
    bool bOn;
    bool PutTakesEffect;
    std::vector<std::string> Calls;
    std::u16string Error;
};

// clang-format off
const TSwitchCase SwitchCases[] = {
    {"OnWhenOnIsLeft", ktNumLock, true, true, true, {"IsOn(1)"}, u""},
    {"OffWhenOffIsLeft", ktNumLock, false, false, true, {"IsOn(1)"}, u""},
    {"OnFromOffIsReadBack", ktNumLock, false, true, true, {"IsOn(1)", "Put(1,on)", "IsOn(1)"}, u""},
    {"OffFromOnIsReadBack", ktNumLock, true, false, true, {"IsOn(1)", "Put(1,off)", "IsOn(1)"}, u""},
    {"SwitchWithoutEffectIsAnError", ktNumLock, false, true, false, {"IsOn(1)", "Put(1,on)", "IsOn(1)"},
     u"Num Lock is still off after switching it on"},
    {"CapsLockByName", ktCapsLock, true, false, false, {"IsOn(0)", "Put(0,off)", "IsOn(0)"},
     u"Caps Lock is still on after switching it off"},
    {"ScrollLock", ktScrollLock, false, true, true, {"IsOn(2)", "Put(2,on)", "IsOn(2)"}, u""},
    {"KeyCodeOutOfRangeIsNumLock", 9, false, true, true, {"IsOn(1)", "Put(1,on)", "IsOn(1)"}, u""},
};
// clang-format on

void PrintTo(const TSwitchCase& Case, std::ostream* Out) { *Out << Case.Name; }

class SwitchTest : public testing::TestWithParam<TSwitchCase> {};

TEST_P(SwitchTest, ReadPutReadBack)
{
    const TSwitchCase& Case = GetParam();
    TFakeSources Sources;
    Sources.KeysOn = Case.WasOn;
    Sources.PutTakesEffect = Case.PutTakesEffect;
    TLinuxLockKeys LockKeys(Sources);

    std::u16string Error;
    try {
        LockKeys.SetLedState(static_cast<TKeyType>(Case.KeyCode), Case.bOn);
    } catch (const EKeyboardError& E) {
        Error = E.Message();
    }

    ASSERT_NE(Sources.Made, nullptr);
    const TFakeLockKeyboard& Keyboard = *Sources.Made;
    EXPECT_EQ(Keyboard.Calls, Case.Calls);
    EXPECT_EQ(Error, Case.Error);
}

INSTANTIATE_TEST_SUITE_P(Table, SwitchTest, testing::ValuesIn(SwitchCases), testing::PrintToStringParamName());

// The control is handed to the program before the main block's handler is
// set up, so the error must come from inside it to be reported.
TEST(LinuxLockKeys, NoKeyboardIsReportedAsTheErrorLine)
{
    TFakeSources Sources;
    Sources.ConsoleFound = false;
    TLinuxLockKeys LockKeys(Sources);
    TFakeDevice StdOut;
    TFakeDevice StdErr;

    const int Status = RunProgram(SplitCommandLine(u"Brimsel ON"), StdOut, StdErr, LockKeys);

    EXPECT_EQ(Status, ExitFailure);
    EXPECT_EQ(StdOut.Accepted, "EKeyboardError: No keyboard to switch: DISPLAY names no X display, and neither "
                               "standard input nor /dev/tty is a virtual terminal\r\n");
    EXPECT_EQ(StdErr.Accepted, "");
}

TEST(LinuxLockKeys, ControlCharactersInAMessageKeepItOneLine)
{
    TFakeSources Sources;
    Sources.Display = ":3\n\x1b[2Jfake";
    Sources.DisplayOpens = false;
    TLinuxLockKeys LockKeys(Sources);
    TFakeDevice StdOut;
    TFakeDevice StdErr;

    EXPECT_EQ(RunProgram(SplitCommandLine(u"Brimsel ON"), StdOut, StdErr, LockKeys), ExitFailure);
    EXPECT_EQ(StdOut.Accepted, "EKeyboardError: Cannot connect to the X display :3??[2Jfake\r\n");
}

}  // namespace
