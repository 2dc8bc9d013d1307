// Choosing the keyboard on Linux: the named X display, else a virtual
// terminal, else an error that the main block reports, all settled at the
// first keyboard call.
#include "keyboard_linux.h"

#include "keyboard_error.h"
#include "program.h"
#include "test_fakes.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

class TFakeSources final : public TKeyboardSources {
public:
    std::optional<std::string> Display;
    bool DisplayOpens = true;
    bool ConsoleFound = true;
    std::vector<std::string> Calls;
    TFakeKeyboard* Made = nullptr;

    const char* DisplayName() override
    {
        Calls.emplace_back("DisplayName");
        return Display ? Display->c_str() : nullptr;
    }
    std::unique_ptr<TKeyboardApi> OpenX11(const std::string& Name) override
    {
        Calls.push_back("OpenX11(" + Name + ")");
        return DisplayOpens ? Make() : nullptr;
    }
    std::unique_ptr<TKeyboardApi> OpenConsole() override
    {
        Calls.emplace_back("OpenConsole");
        return ConsoleFound ? Make() : nullptr;
    }

private:
    std::unique_ptr<TKeyboardApi> Make()
    {
        auto Keyboard = std::make_unique<TFakeKeyboard>();
        Made = Keyboard.get();
        return Keyboard;
    }
};

struct TCase {
    const char* Name;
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
const TCase Cases[] = {
    {"DisplayThatOpens", ":3", true, true, {"DisplayName", "OpenX11(:3)"}, u""},
    {"DisplayThatDoesNotOpenIsAnError", ":3", false, true, {"DisplayName", "OpenX11(:3)"},
     u"Cannot open the X display :3 that DISPLAY names"},
    {"NoDisplayTakesConsole", std::nullopt, true, true, {"DisplayName", "OpenConsole"}, u""},
    {"EmptyDisplayTakesConsole", "", true, true, {"DisplayName", "OpenConsole"}, u""},
    {"NeitherIsAnError", std::nullopt, true, false, {"DisplayName", "OpenConsole"}, NoKeyboard},
};
// clang-format on

void PrintTo(const TCase& Case, std::ostream* Out) { *Out << Case.Name; }

class LinuxKeyboardTest : public testing::TestWithParam<TCase> {};

TEST_P(LinuxKeyboardTest, ChoiceAtFirstUse)
{
    const TCase& Case = GetParam();
    TFakeSources Sources;
    Sources.Display = Case.Display;
    Sources.DisplayOpens = Case.DisplayOpens;
    Sources.ConsoleFound = Case.ConsoleFound;
    TLinuxKeyboard Keyboard(Sources);
    EXPECT_TRUE(Sources.Calls.empty()) << "nothing is opened before the first call";

    TKeyboardState KBState{};
    if (Case.Error.empty()) {
        Keyboard.GetKeyboardState(KBState);
        Keyboard.Win32Platform();
        ASSERT_NE(Sources.Made, nullptr);
        EXPECT_EQ(Sources.Made->Calls, std::vector<std::string>{"GetKeyboardState"}) << "calls reach the keyboard";
    } else {
        try {
            Keyboard.GetKeyboardState(KBState);
            ADD_FAILURE() << "no error raised";
        } catch (const EKeyboardError& E) {
            EXPECT_EQ(E.Message(), Case.Error);
        }
    }
    EXPECT_EQ(Sources.Calls, Case.Calls) << "opened once, the console only without a display";
}

INSTANTIATE_TEST_SUITE_P(Table, LinuxKeyboardTest, testing::ValuesIn(Cases), testing::PrintToStringParamName());

// The keyboard is handed to the program before the main block's handler is
// set up, so the error must come from inside it to be reported.
TEST(LinuxKeyboard, NoKeyboardIsReportedAsTheErrorLine)
{
    TFakeSources Sources;
    Sources.ConsoleFound = false;
    TLinuxKeyboard Keyboard(Sources);
    TFakeDevice StdOut;
    TFakeDevice StdErr;

    const int Status = RunProgram(SplitCommandLine(u"Brimsel ON"), StdOut, StdErr, Keyboard);

    EXPECT_EQ(Status, 1);
    EXPECT_EQ(StdOut.Accepted,
              "EKeyboardError: No keyboard to switch: DISPLAY names no X display, and neither standard "
              "input nor /dev/tty is a virtual terminal\r\n");
    EXPECT_EQ(StdErr.Accepted, "");
}

}  // namespace
