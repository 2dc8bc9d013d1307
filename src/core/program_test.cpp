// Whole runs through start-up and shut-down: what reaches standard output and
// standard error, and the exit status, for each way a run can end.
#include "program.h"

#include "command_line_cases.h"
#include "exceptions.h"
#include "test_fakes.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct TCase {
    const char* Name;
    std::u16string_view CommandLine;
    TDeviceKind StdOutKind;
    std::vector<int> StdOutResults;
    std::function<void()> KeyboardFault;
    std::string StdOut;  // the bytes standard output accepted
    std::string StdErr;
    int Status;
};

const std::function<void()> NoFault;

// The rows are broken by hand, so that each case still reads as one row.
// clang-format off
const TCase Cases[] = {
    {"UsageToFile", u"Brimsel", TDeviceKind::dkFileOrPipe, {}, NoFault, UsageBytes, "", 0},
    {"UsageToConsole", u"Brimsel ON OFF", TDeviceKind::dkCharacter, {}, NoFault, UsageBytes, "", 0},
    {"SuccessIsSilent", u"Brimsel ON", TDeviceKind::dkCharacter, {}, NoFault, "", "", 0},
    {"ErrorWithEmptyMessage", u"Brimsel ON", TDeviceKind::dkFileOrPipe, {},
     [] { throw Exception(u""); }, "Exception: \r\n", "", 1},
    {"ErrorWithMessage", u"Brimsel off", TDeviceKind::dkCharacter, {},
     [] { throw EInOutError(u"Access denied"); }, "EInOutError: Access denied\r\n", "", 1},
    {"OutOfMemoryIsReported", u"Brimsel on", TDeviceKind::dkFileOrPipe, {},
     [] { throw std::bad_alloc(); }, "EOutOfMemory: Out of memory\r\n", "", 1},
    {"ConsoleFailsFirstLineTakesErrorLine", u"Brimsel", TDeviceKind::dkCharacter, {31},
     NoFault, "EInOutError: Write to standard output failed (error 31)\r\n", "", 1},
    {"NoUsableStdOut", u"Brimsel", TDeviceKind::dkUnusable, {}, NoFault, "",
     "Brimsel: unhandled error EInOutError: Standard output is not open for output\r\n", 1},
    {"ConsoleFailsEveryLine", u"Brimsel", TDeviceKind::dkCharacter, {6, 6}, NoFault, "",
     "Brimsel: unhandled error EInOutError: Write to standard output failed (error 6)\r\n", 1},
    // The run's own error whose line standard output does not take: the
    // report on standard error carries it, and why the line was lost.
    {"OwnErrorWithNoUsableStdOut", u"Brimsel ON", TDeviceKind::dkUnusable, {},
     [] { throw Exception(u"No keyboard"); }, "",
     "Brimsel: Exception: No keyboard (standard output is not open for output)\r\n", 1},
    {"OwnErrorLineRefusedByConsole", u"Brimsel OFF", TDeviceKind::dkCharacter, {6},
     [] { throw Exception(u"No display"); }, "",
     "Brimsel: Exception: No display (write to standard output failed (error 6))\r\n", 1},
    {"OwnOutputErrorWithNoUsableStdOut", u"Brimsel ON", TDeviceKind::dkUnusable, {},
     [] { throw EInOutError(u"Access denied"); }, "",
     "Brimsel: EInOutError: Access denied (standard output is not open for output)\r\n", 1},
    {"OutOfMemoryWithNoUsableStdOut", u"Brimsel on", TDeviceKind::dkUnusable, {},
     [] { throw std::bad_alloc(); }, "",
     "Brimsel: EOutOfMemory: Out of memory (standard output is not open for output)\r\n", 1},
    {"BufferedWriteFailsOnlyAtExit", u"Brimsel", TDeviceKind::dkFileOrPipe, {232}, NoFault, "", "", 0},
    {"ErrorOutsideTheFamilyEscapes", u"Brimsel ON", TDeviceKind::dkFileOrPipe, {},
     [] { throw std::runtime_error("boom"); }, "", "Brimsel: unhandled error std::exception: boom\r\n", 1},
    {"UnknownErrorEscapes", u"Brimsel ON", TDeviceKind::dkFileOrPipe, {}, [] { throw 42; }, "",
     "Brimsel: unhandled error unknown: an error of unknown type\r\n", 1},
};
// clang-format on

// Names the row in test listings instead of dumping its bytes.
void PrintTo(const TCase& Case, std::ostream* Out) { *Out << Case.Name; }

class RunProgramTest : public testing::TestWithParam<TCase> {};

TEST_P(RunProgramTest, OutputsAndStatus)
{
    const TCase& Case = GetParam();
    TFakeDevice StdOut;
    StdOut.Kind = Case.StdOutKind;
    StdOut.WriteResults = Case.StdOutResults;
    TFakeDevice StdErr;
    StdErr.Kind = TDeviceKind::dkCharacter;
    TFakeLockKeys LockKeys;
    LockKeys.OnSetLedState = Case.KeyboardFault;

    const int Status = RunProgram(SplitCommandLine(Case.CommandLine), StdOut, StdErr, LockKeys);

    EXPECT_EQ(Status, Case.Status);
    EXPECT_EQ(StdOut.Accepted, Case.StdOut);
    EXPECT_EQ(StdErr.Accepted, Case.StdErr);
    EXPECT_LE(StdOut.Opens, 1) << "standard output is opened once";
}

INSTANTIATE_TEST_SUITE_P(Table, RunProgramTest, testing::ValuesIn(Cases), testing::PrintToStringParamName());

// With neither stream usable the run's own error reaches no one, and the
// status still says the run failed.
TEST(RunProgram, OwnErrorWithNoStreamAtAllEndsWithFailure)
{
    TFakeDevice StdOut;
    StdOut.Kind = TDeviceKind::dkUnusable;
    TFakeDevice StdErr;
    StdErr.Kind = TDeviceKind::dkUnusable;
    TFakeLockKeys LockKeys;
    LockKeys.OnSetLedState = [] { throw Exception(u"No keyboard"); };

    EXPECT_EQ(RunProgram(SplitCommandLine(u"Brimsel ON"), StdOut, StdErr, LockKeys), 1);
    EXPECT_EQ(StdOut.Accepted, "");
    EXPECT_EQ(StdErr.Accepted, "");
}

TEST(RunProgram, ConsoleGetsEachUsageLineAsItEnds)
{
    TFakeDevice StdOut;
    StdOut.Kind = TDeviceKind::dkCharacter;
    TFakeDevice StdErr;
    TFakeLockKeys LockKeys;
    RunProgram(SplitCommandLine(u"Brimsel"), StdOut, StdErr, LockKeys);

    std::vector<std::string> Lines;
    for (std::size_t Start = 0; Start < UsageBytes.size();) {
        const std::size_t LineEnd = UsageBytes.find("\r\n", Start);
        ASSERT_NE(LineEnd, std::string::npos) << "every usage line ends with CR LF";
        Lines.push_back(UsageBytes.substr(Start, LineEnd + 2 - Start));
        Start = LineEnd + 2;
    }
    ASSERT_EQ(Lines.size(), 5U) << "the usage text is five lines, each ended by CR LF";
    EXPECT_EQ(StdOut.Writes, Lines);
}

}  // namespace
