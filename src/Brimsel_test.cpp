// The command-line rules end to end: a raw command line is split, judged and
// acted on by the main block.
#include "Brimsel.h"

#include "test_fakes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

enum TOutcome { Usage, On, Off };

const std::string UsageBytes = "\r\nSkriv : Brimsel <ON/OFF>\r\n\r\nEks : Brimsel ON\r\n\r\n";

struct TCase {
    const char* Name;
    std::u16string_view CommandLine;
    std::vector<std::u16string> Arguments;  // the items after the program name
    TOutcome Outcome;
};

const TCase Cases[] = {
    {"UpperOn", u"Brimsel ON", {u"ON"}, On},
    {"LowerOn", u"Brimsel on", {u"on"}, On},
    {"CapitalisedOn", u"Brimsel On", {u"On"}, On},
    {"InvertedOn", u"Brimsel oN", {u"oN"}, On},
    {"UpperOff", u"Brimsel OFF", {u"OFF"}, Off},
    {"LowerOff", u"Brimsel off", {u"off"}, Off},
    {"CapitalisedOff", u"Brimsel Off", {u"Off"}, Off},
    {"MixedOff", u"Brimsel oFf", {u"oFf"}, Off},
    {"EmptyQuotesBefore", u"Brimsel \"\" ON", {u"ON"}, On},
    {"EmptyQuotesAfter", u"Brimsel ON \"\"", {u"ON"}, On},
    {"EmptyQuotesTouchingBefore", u"Brimsel \"\"ON", {u"ON"}, On},
    {"EmptyQuotesTouchingAfter", u"Brimsel ON\"\"", {u"ON"}, On},
    {"TwoEmptyPairsThenQuotedOn", u"Brimsel \"\"\"\"\"ON\"", {u"ON"}, On},
    {"WhollyQuoted", u"Brimsel \"ON\"", {u"ON"}, On},
    {"OnlyNQuoted", u"Brimsel O\"N\"", {u"ON"}, On},
    {"EmptyQuotesInside", u"Brimsel O\"\"N", {u"ON"}, On},
    {"TrailingTab", u"Brimsel ON\t", {u"ON"}, On},
    {"TabSeparated", u"Brimsel\tOFF", {u"OFF"}, Off},
    {"ControlCharactersSeparate", u"Brimsel\x01ON\x1f", {u"ON"}, On},
    {"QuotedProgramNameWithBlank", u"\"C:\\Program Files\\Brimsel.exe\" on", {u"on"}, On},
    {"LoneQuoteAtEndEndsTheItems", u"Brimsel ON \"", {u"ON"}, On},
    {"QuotedOnWithTrailingBlank", u"Brimsel \"ON \"", {u"ON "}, Usage},
    {"QuotedBlankInside", u"Brimsel \"O N\"", {u"O N"}, Usage},
    {"TwoArguments", u"Brimsel ON OFF", {u"ON", u"OFF"}, Usage},
    {"NoArgument", u"Brimsel", {}, Usage},
    {"OnlyBlanks", u"Brimsel   \t ", {}, Usage},
    {"OnlyEmptyQuotes", u"Brimsel \"\" \"\"", {}, Usage},
    {"LoneQuote", u"Brimsel \"", {}, Usage},
    {"EmptyCommandLine", u"", {}, Usage},
    {"OtherWord", u"Brimsel yes", {u"yes"}, Usage},
    {"DelBelongsToItem", u"Brimsel ON\x7f", {u"ON\x7f"}, Usage},
    {"DelInside", u"Brimsel O\x7fN", {u"O\x7fN"}, Usage},
    {"NoBreakSpaceBelongsToItem", u"Brimsel ON\u00a0", {u"ON\u00a0"}, Usage},
    {"BackslashIsOrdinary", u"Brimsel \\ON", {u"\\ON"}, Usage},
    {"BackslashDoesNotEscapeQuote", u"Brimsel \\\"ON\\\"", {u"\\ON\\"}, Usage},
    {"BackslashBeforeClosingQuote", u"Brimsel \"ON\\\" OFF", {u"ON\\", u"OFF"}, Usage},
    {"GreekOmicron", u"Brimsel \u039fN", {u"\u039fN"}, Usage},
    {"GreekNu", u"Brimsel O\u039d", {u"O\u039d"}, Usage},
    {"CyrillicO", u"Brimsel \u041eFF", {u"\u041eFF"}, Usage},
    {"FullwidthOn", u"Brimsel \uff2f\uff2e", {u"\uff2f\uff2e"}, Usage},
    {"DotlessIWord", u"Brimsel \u0131N", {u"\u0131N"}, Usage},
    {"NulEndsTheLine", std::u16string_view(u"Brimsel ON\0 OFF", 15), {u"ON"}, On},
};

// Names the row in test listings instead of dumping its bytes.
void PrintTo(const TCase& Case, std::ostream* Out) { *Out << Case.Name; }

class CommandLineTest : public testing::TestWithParam<TCase> {};

TEST_P(CommandLineTest, SplitsJudgesAndActs)
{
    const TCase& Case = GetParam();
    const TParams Params = SplitCommandLine(Case.CommandLine);
    ASSERT_EQ(ParamCount(Params), static_cast<int>(Case.Arguments.size()));
    for (std::size_t I = 0; I < Case.Arguments.size(); ++I)
        EXPECT_EQ(ParamStr(Params, static_cast<int>(I + 1)), Case.Arguments[I]) << "argument " << I + 1;

    TFakeDevice Device;
    TFakeKeyboard Keyboard;
    Keyboard.PlatformId = 1;  // the direct write shows the wanted state in one byte
    Keyboard.State[144] = 0x55;
    int Status = -1;
    {
        TTextFile Output(Device);
        Status = BrimselMain(Params, Output, Keyboard);
        Output.Close();
    }
    EXPECT_EQ(Status, ExitSuccess);

    if (Case.Outcome == Usage) {
        EXPECT_EQ(Device.Accepted, UsageBytes);
        EXPECT_TRUE(Keyboard.Calls.empty());
    } else {
        EXPECT_EQ(Device.Opens, 0) << "nothing may be written on success";
        EXPECT_EQ(Keyboard.Calls, (std::vector<std::string>{"GetKeyboardState", "SetKeyboardState"}));
        EXPECT_EQ(Keyboard.Written[144], Case.Outcome == On ? 1 : 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CommandLineTest, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<TCase>& Info) { return std::string(Info.param.Name); });

TEST(ParamStr, OutOfRangeIsEmpty)
{
    const TParams Params = SplitCommandLine(u"Brimsel ON");
    EXPECT_EQ(ParamStr(Params, 0), u"Brimsel");
    EXPECT_EQ(ParamStr(Params, 2), u"");
    EXPECT_EQ(ParamStr(Params, -1), u"");
    EXPECT_EQ(ParamCount(TParams{}), 0);
}

}  // namespace
