// sway's command socket through a fake: the message as sway reads it, and
// each way the answer can fail.
#include "sway_ipc.h"

#include "keyboard_error.h"
#include "socket_calls_fake.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

const std::string Path = "/run/user/1000/sway-ipc.1000.42.sock";
const std::string Command = "input type:keyboard xkb_numlock enabled";
const std::vector<std::string> WholeExchange = {"Connect(" + Path + ")", "Send", "Receive(14)", "Receive(23)",
                                                "Close(9)"};

struct TCase {
    const char* Name;
    int ConnectError;
    int ReceiveError;
    std::string Answer;
    std::vector<std::string> Calls;
    std::u16string Error;
};

// clang-format off
const TCase Cases[] = {
    {"Success", 0, 0, SwayMessage(0, R"([ { "success": true } ])"), WholeExchange, u""},
    {"Refused", 0, 0, SwayMessage(0, R"([{"success":false,"parse_error":true,"error":"Unknown \"x\""}])"),
     {"Connect(" + Path + ")", "Send", "Receive(14)", "Receive(62)", "Close(9)"},
     u"sway at " + std::u16string(Path.begin(), Path.end()) +
         u" (SWAYSOCK) refused \"input type:keyboard xkb_numlock enabled\": Unknown \\\"x\\\""},
    {"OneOfTwoRefused", 0, 0, SwayMessage(0, R"([{"success":true},{"success":false}])"),
     {"Connect(" + Path + ")", "Send", "Receive(14)", "Receive(36)", "Close(9)"},
     u"sway at " + std::u16string(Path.begin(), Path.end()) +
         u" (SWAYSOCK) refused \"input type:keyboard xkb_numlock enabled\": [{\"success\":true},{\"success\":false}]"},
    {"NotReachable", ECONNREFUSED, 0, "", {"Connect(" + Path + ")"},
     u"sway at " + std::u16string(Path.begin(), Path.end()) + u" (SWAYSOCK) cannot be reached: Connection refused"},
    {"NoAnswerInTime", 0, ETIMEDOUT, "", {"Connect(" + Path + ")", "Send", "Receive(14)", "Close(9)"},
     u"sway at " + std::u16string(Path.begin(), Path.end()) +
         u" (SWAYSOCK) did not answer \"input type:keyboard xkb_numlock enabled\": Connection timed out"},
    {"NotAnIpcAnswer", 0, 0, "HTTP/1.1 400 Bad", {"Connect(" + Path + ")", "Send", "Receive(14)", "Close(9)"},
     u"sway at " + std::u16string(Path.begin(), Path.end()) +
         u" (SWAYSOCK) did not answer \"input type:keyboard xkb_numlock enabled\": Protocol error"},
    {"AnswerToAnotherType", 0, 0, SwayMessage(4, "[]"), {"Connect(" + Path + ")", "Send", "Receive(14)", "Close(9)"},
     u"sway at " + std::u16string(Path.begin(), Path.end()) +
         u" (SWAYSOCK) did not answer \"input type:keyboard xkb_numlock enabled\": Protocol error"},
    {"ClosedHalfWay", 0, 0, SwayMessage(0, R"([ { "success": true } ])").substr(0, 20), WholeExchange,
     u"sway at " + std::u16string(Path.begin(), Path.end()) +
         u" (SWAYSOCK) did not answer \"input type:keyboard xkb_numlock enabled\": Connection reset by peer"},
};
// clang-format on

void PrintTo(const TCase& Case, std::ostream* Out) { *Out << Case.Name; }

class SwayCommandTest : public testing::TestWithParam<TCase> {};

TEST_P(SwayCommandTest, ExchangeAndOutcome)
{
    const TCase& Case = GetParam();
    TFakeSockets Sockets;
    if (Case.ConnectError != 0)
        Sockets.ConnectError[Path] = Case.ConnectError;
    Sockets.ReceiveError = Case.ReceiveError;
    Sockets.Answer = Case.Answer;

    std::u16string Error;
    try {
        RunSwayCommand(Sockets, Path, Command, std::chrono::seconds(10));
    } catch (const EKeyboardError& E) {
        Error = E.Message();
    }

    EXPECT_EQ(Sockets.Calls, Case.Calls);
    EXPECT_EQ(Error, Case.Error);
    EXPECT_EQ(Sockets.Sent, Case.ConnectError == 0 ? SwayMessage(0, Command) : "") << "one RUN_COMMAND message";
}

INSTANTIATE_TEST_SUITE_P(Table, SwayCommandTest, testing::ValuesIn(Cases), testing::PrintToStringParamName());

}  // namespace
