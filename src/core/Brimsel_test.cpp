// The command-line rules end to end: a raw command line is split, judged and
// acted on by the main block.
#include "Brimsel.h"

#include "command_line_cases.h"
#include "test_fakes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class CommandLineTest : public testing::TestWithParam<TCommandLineCase> {};

TEST_P(CommandLineTest, SplitsJudgesAndActs)
{
    const TCommandLineCase& Case = GetParam();
    const TParams Params = SplitCommandLine(Case.CommandLine);
    ASSERT_EQ(ParamCount(Params), static_cast<int>(Case.Arguments.size()));
    for (std::size_t I = 0; I < Case.Arguments.size(); ++I)
        EXPECT_EQ(ParamStr(Params, static_cast<int>(I + 1)), Case.Arguments[I]) << "argument " << I + 1;

    TFakeDevice Device;
    TFakeLockKeys LockKeys;
    int Status = -1;
    {
        TTextFile Output(Device);
        Status = BrimselMain(Params, Output, LockKeys);
        Output.Close();
    }
    EXPECT_EQ(Status, ExitSuccess);

    if (Case.Outcome == Usage) {
        EXPECT_EQ(Device.Accepted, UsageBytes);
        EXPECT_TRUE(LockKeys.Calls.empty());
    } else {
        EXPECT_EQ(Device.Opens, 0) << "nothing may be written on success";
        const std::string Wanted = Case.Outcome == On ? "SetLedState(1,true)" : "SetLedState(1,false)";
        EXPECT_EQ(LockKeys.Calls, std::vector<std::string>{Wanted});
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CommandLineTest, testing::ValuesIn(CommandLineCases),
                         testing::PrintToStringParamName());

TEST(ParamStr, OutOfRangeIsEmpty)
{
    const TParams Params = SplitCommandLine(u"Brimsel ON");
    EXPECT_EQ(ParamStr(Params, 0), u"Brimsel");
    EXPECT_EQ(ParamStr(Params, 2), u"");
    EXPECT_EQ(ParamStr(Params, -1), u"");
    EXPECT_EQ(ParamCount(TParams{}), 0);
}

}  // namespace
