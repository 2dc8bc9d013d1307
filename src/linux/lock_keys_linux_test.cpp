// Lock-key control on Linux: which keyboard is chosen (the Wayland session's,
// else the named X display, else a virtual terminal, else an error the main
// block reports, all settled
// at the first switch), and the rule that a key is switched only where it
// differs and read back afterwards.
#include "lock_keys_linux.h"

#include "Brimsel.h"
#include "keyboard_error.h"
#include "keyboard_sources_fake.h"
#include "program.h"
#include "test_fakes.h"
#include "test_helpers.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

/// A keyboard of three lock keys that records each call. A key code outside
/// the three fails the test with its value, rather than reach past the keys.
class TFakeLockKeyboard final : public TLockKeyboard {
public:
    explicit TFakeLockKeyboard(bool bKeysOn, bool bPutTakesEffect)
        : On{bKeysOn, bKeysOn, bKeysOn},
          PutTakesEffect(bPutTakesEffect)
    {
    }

    std::array<bool, 3> On;
    bool PutTakesEffect;
    std::vector<std::string> Calls;

    void LearnStateStrikingIfNeeded(TKeyType Key) override
    {
        Calls.push_back("Learn(" + std::to_string(Key) + ")");
        (void)Lock(Key);
    }
    bool IsOn(TKeyType Key) override
    {
        Calls.push_back("IsOn(" + std::to_string(Key) + ")");
        return Lock(Key);
    }
    void Put(TKeyType Key, bool bOn) override
    {
        Calls.push_back("Put(" + std::to_string(Key) + (bOn ? ",on)" : ",off)"));
        if (PutTakesEffect)
            Lock(Key) = bOn;
    }

private:
    bool& Lock(TKeyType Key)
    {
        if (Key >= On.size())
            throw std::out_of_range("the keyboard was handed key code " + std::to_string(Key) +
                                    ", not one of its 0 to 2");
        return On[Key];
    }
};

/// How the fake sources answer, and the keyboards they make.
struct TSourcesSetup {
    bool WaylandAnswers = true;
    bool DisplayOpens = true;
    bool ConsoleFound = true;
    bool KeysOn = false;  // the state of every key on the keyboard made
    bool PutTakesEffect = true;
};

/// Sources set up as Setup says; Made points at the last keyboard made.
TFakeKeyboardSources SetUpSources(const TSourcesSetup& Setup, TFakeLockKeyboard*& Made)
{
    TFakeKeyboardSources Sources;
    Sources.Make = [Setup, &Made](const std::string& Call) -> std::unique_ptr<TLockKeyboard> {
        if (Call == "OpenWayland" && !Setup.WaylandAnswers)
            throw EKeyboardError(u"Cannot reach the Wayland compositor");
        if (Call.starts_with("OpenX11(") && !Setup.DisplayOpens) {
            const std::string Name = Call.substr(8, Call.size() - 9);
            throw EKeyboardError(u"Cannot connect to the X display " + std::u16string(Name.begin(), Name.end()));
        }
        if (Call == "OpenConsole" && !Setup.ConsoleFound)
            return nullptr;
        auto Keyboard = std::make_unique<TFakeLockKeyboard>(Setup.KeysOn, Setup.PutTakesEffect);
        Made = Keyboard.get();
        return Keyboard;
    };
    return Sources;
}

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
    TFakeLockKeyboard* Made = nullptr;
    TFakeKeyboardSources Sources = SetUpSources(
        {.WaylandAnswers = Case.WaylandAnswers, .DisplayOpens = Case.DisplayOpens, .ConsoleFound = Case.ConsoleFound},
        Made);
    Sources.Wayland = Case.Wayland;
    Sources.Display = Case.Display;
    TLinuxLockKeys LockKeys(Sources);
    EXPECT_TRUE(Sources.Calls.empty()) << "nothing is opened before the first switch";

    const std::u16string Error = KeyboardErrorOf([&] { LockKeys.SetLedState(ktNumLock, false); });
    EXPECT_EQ(Error, Case.Error);
    if (Error.empty()) {
        ASSERT_NE(Made, nullptr);
        EXPECT_EQ(Made->Calls, (std::vector<std::string>{"Learn(1)", "IsOn(1)"})) << "calls reach the keyboard";
    }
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
    {"OnWhenOnIsLeft", ktNumLock, true, true, true, {"Learn(1)", "IsOn(1)"}, u""},
    {"OffWhenOffIsLeft", ktNumLock, false, false, true, {"Learn(1)", "IsOn(1)"}, u""},
    {"OnFromOffIsReadBack", ktNumLock, false, true, true, {"Learn(1)", "IsOn(1)", "Put(1,on)", "IsOn(1)"}, u""},
    {"OffFromOnIsReadBack", ktNumLock, true, false, true, {"Learn(1)", "IsOn(1)", "Put(1,off)", "IsOn(1)"}, u""},
    {"SwitchWithoutEffectIsAnError", ktNumLock, false, true, false, {"Learn(1)", "IsOn(1)", "Put(1,on)", "IsOn(1)"},
     u"Num Lock is still off after switching it on"},
    {"CapsLockByName", ktCapsLock, true, false, false, {"Learn(0)", "IsOn(0)", "Put(0,off)", "IsOn(0)"},
     u"Caps Lock is still on after switching it off"},
    {"ScrollLock", ktScrollLock, false, true, true, {"Learn(2)", "IsOn(2)", "Put(2,on)", "IsOn(2)"}, u""},
    {"KeyCodeOutOfRangeIsNumLock", 9, false, true, true, {"Learn(1)", "IsOn(1)", "Put(1,on)", "IsOn(1)"}, u""},
};
// clang-format on

void PrintTo(const TSwitchCase& Case, std::ostream* Out) { *Out << Case.Name; }

class SwitchTest : public testing::TestWithParam<TSwitchCase> {};

TEST_P(SwitchTest, ReadPutReadBack)
{
    const TSwitchCase& Case = GetParam();
    TFakeLockKeyboard* Made = nullptr;
    TFakeKeyboardSources Sources = SetUpSources({.KeysOn = Case.WasOn, .PutTakesEffect = Case.PutTakesEffect}, Made);
    TLinuxLockKeys LockKeys(Sources);

    const std::u16string Error =
        KeyboardErrorOf([&] { LockKeys.SetLedState(static_cast<TKeyType>(Case.KeyCode), Case.bOn); });

    ASSERT_NE(Made, nullptr);
    const TFakeLockKeyboard& Keyboard = *Made;
    EXPECT_EQ(Keyboard.Calls, Case.Calls);
    EXPECT_EQ(Error, Case.Error);
}

INSTANTIATE_TEST_SUITE_P(Table, SwitchTest, testing::ValuesIn(SwitchCases), testing::PrintToStringParamName());

// The state is learned once for the keyboard: a second switch must not strike
// a Wayland compositor's keyboard again to learn what it already knows.
TEST(LinuxLockKeys, LearnsTheStateOnce)
{
    TFakeLockKeyboard* Made = nullptr;
    TFakeKeyboardSources Sources = SetUpSources({.KeysOn = false}, Made);
    TLinuxLockKeys LockKeys(Sources);

    LockKeys.SetLedState(ktNumLock, true);
    LockKeys.SetLedState(ktNumLock, false);

    ASSERT_NE(Made, nullptr);
    EXPECT_EQ(Made->Calls, (std::vector<std::string>{"Learn(1)", "IsOn(1)", "Put(1,on)", "IsOn(1)", "IsOn(1)",
                                                     "Put(1,off)", "IsOn(1)"}));
}

// The control is handed to the program before the main block's handler is
// set up, so the error must come from inside it to be reported.
TEST(LinuxLockKeys, NoKeyboardIsReportedAsTheErrorLine)
{
    TFakeLockKeyboard* Made = nullptr;
    TFakeKeyboardSources Sources = SetUpSources({.ConsoleFound = false}, Made);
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
    TFakeLockKeyboard* Made = nullptr;
    TFakeKeyboardSources Sources = SetUpSources({.DisplayOpens = false}, Made);
    Sources.Display = ":3\n\x1b[2Jfake";
    TLinuxLockKeys LockKeys(Sources);
    TFakeDevice StdOut;
    TFakeDevice StdErr;

    EXPECT_EQ(RunProgram(SplitCommandLine(u"Brimsel ON"), StdOut, StdErr, LockKeys), ExitFailure);
    EXPECT_EQ(StdOut.Accepted, "EKeyboardError: Cannot connect to the X display :3??[2Jfake\r\n");
}

}  // namespace
