// Finding the session's compositor apart from any way: whether the
// environment names a Wayland session, and the socket reached or taken over
// as libwayland-client's clients find it, with each failure's line.
#include "wayland/compositor.h"

#include "test_helpers.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int Socket = 9;

/// The socket calls, answering as the test says and recording each call.
class TFakeSockets final : public TSocketCalls {
public:
    std::map<std::string, int> ConnectError;  // by path; a path not named here answers
    std::map<int, int> TakeOverError;  // by descriptor; one not named here is open
    std::vector<std::string> Calls;

    int Connect(const std::string& Path, int& Fd, std::chrono::milliseconds Timeout) override
    {
        Calls.push_back("Connect(" + Path + ")");
        EXPECT_EQ(Timeout, CompositorBound);
        if (const auto Found = ConnectError.find(Path); Found != ConnectError.end())
            return Found->second;
        Fd = Socket;
        return 0;
    }
    int TakeOver(int Inherited, int& Fd) override
    {
        Calls.push_back("TakeOver(" + std::to_string(Inherited) + ")");
        if (const auto Found = TakeOverError.find(Inherited); Found != TakeOverError.end())
            return Found->second;
        Fd = Inherited > 2 ? Inherited : 10;
        return 0;
    }
    void Close(int Fd) override { Calls.push_back("Close(" + std::to_string(Fd) + ")"); }
};

struct TConnectCase {
    const char* Name;
    TWaylandSession Session;
    std::map<std::string, int> ConnectError;
    std::vector<std::string> Calls;
    int Fd;  // the descriptor given, where there is no error
    std::u16string Error;
};

// clang-format off
const TConnectCase ConnectCases[] = {
    {"NameInTheRuntimeDirectory", {"wayland-1", "/run/user/1000"}, {}, {"Connect(/run/user/1000/wayland-1)"}, Socket,
     u""},
    {"AbsolutePath", {"/tmp/compositor", "/run/user/1000"}, {}, {"Connect(/tmp/compositor)"}, Socket, u""},
    {"NoNameIsWayland0", {"", "/run/user/1000"}, {}, {"Connect(/run/user/1000/wayland-0)"}, Socket, u""},
    {"NoRuntimeDirectory", {"wayland-1", ""}, {}, {}, -1,
     u"Cannot find the Wayland compositor's socket wayland-1: XDG_RUNTIME_DIR is not set"},
    {"NoCompositor", {"wayland-1", "/run/user/1000"}, {{"/run/user/1000/wayland-1", ECONNREFUSED}},
     {"Connect(/run/user/1000/wayland-1)"}, -1,
     u"Cannot reach the Wayland compositor at /run/user/1000/wayland-1 (WAYLAND_DISPLAY): Connection refused"},
    {"BacklogFull", {"wayland-1", "/run/user/1000"}, {{"/run/user/1000/wayland-1", ETIMEDOUT}},
     {"Connect(/run/user/1000/wayland-1)"}, -1,
     u"The Wayland compositor at /run/user/1000/wayland-1 (WAYLAND_DISPLAY) did not accept the connection within 10 "
     u"seconds"},
    {"NamedByAnotherThanWaylandDisplay", {"", "/run/user/1000", u"wayland-0, since XDG_SESSION_TYPE is wayland"},
     {{"/run/user/1000/wayland-0", ENOENT}}, {"Connect(/run/user/1000/wayland-0)"}, -1,
     u"Cannot reach the Wayland compositor at /run/user/1000/wayland-0 (wayland-0, since XDG_SESSION_TYPE is wayland): "
     u"No such file or directory"},
    // WAYLAND_SOCKET comes before WAYLAND_DISPLAY, and is read as libwayland-client reads it: strtol over the
    // whole text, a sign and leading blanks allowed.
    {"SocketBeforeDisplay", {"wayland-1", "/run/user/1000", u"WAYLAND_DISPLAY", "7"}, {}, {"TakeOver(7)"}, 7, u""},
    {"SocketWithSignAndBlank", {"", "", u"WAYLAND_DISPLAY", " +7"}, {}, {"TakeOver(7)"}, 7, u""},
    {"SocketOnAStandardStream", {"", "", u"WAYLAND_DISPLAY", "0"}, {}, {"TakeOver(0)"}, 10, u""},
    {"SocketNotANumber", {"wayland-1", "/run/user/1000", u"WAYLAND_DISPLAY", "7x"}, {}, {}, -1,
     u"WAYLAND_SOCKET is not a descriptor's number: 7x"},
    {"SocketEmpty", {"", "", u"WAYLAND_DISPLAY", ""}, {}, {}, -1, u"WAYLAND_SOCKET is not a descriptor's number: "},
    {"SocketNegative", {"", "", u"WAYLAND_DISPLAY", "-1"}, {}, {}, -1,
     u"WAYLAND_SOCKET is not a descriptor's number: -1"},
    {"SocketTooLarge", {"", "", u"WAYLAND_DISPLAY", "99999999999999999999"}, {}, {}, -1,
     u"WAYLAND_SOCKET is not a descriptor's number: 99999999999999999999"},
    {"SocketWithControlCharacter", {"", "", u"WAYLAND_DISPLAY", "7\x1b"}, {}, {}, -1,
     u"WAYLAND_SOCKET is not a descriptor's number: 7?"},
    {"SocketNotOpen", {"", "", u"WAYLAND_DISPLAY", "42"}, {}, {"TakeOver(42)"}, -1,
     u"Cannot take the Wayland compositor's socket WAYLAND_SOCKET names (42): Bad file descriptor"},
};
// clang-format on

void PrintTo(const TConnectCase& Case, std::ostream* Out) { *Out << Case.Name; }

class ConnectToCompositorTest : public testing::TestWithParam<TConnectCase> {};

TEST_P(ConnectToCompositorTest, SocketOrWhy)
{
    const TConnectCase& Case = GetParam();
    TFakeSockets Sockets;
    Sockets.ConnectError = Case.ConnectError;
    Sockets.TakeOverError = {{42, EBADF}};
    int Fd = -1;
    const std::u16string Error = KeyboardErrorOf([&] { Fd = ConnectToCompositor(Sockets, Case.Session); });
    EXPECT_EQ(Sockets.Calls, Case.Calls);
    EXPECT_EQ(Error, Case.Error);
    EXPECT_EQ(Fd, Case.Fd);
}

INSTANTIATE_TEST_SUITE_P(Table, ConnectToCompositorTest, testing::ValuesIn(ConnectCases),
                         testing::PrintToStringParamName());

struct TSessionCase {
    const char* Name;
    const char* WaylandDisplay;
    const char* SessionType;
    const char* WaylandSocket;
    bool Wayland;
};

const TSessionCase SessionCases[] = {
    {"WaylandDisplay", "wayland-0", nullptr, nullptr, true},
    {"SessionTypeWayland", nullptr, "wayland", nullptr, true},
    {"EmptyWaylandDisplayX11Session", "", "x11", nullptr, false},
    {"TtySession", nullptr, "tty", nullptr, false},
    {"Neither", nullptr, nullptr, nullptr, false},
    {"SessionTypeIsComparedWhole", nullptr, "waylandx", nullptr, false},
    // Set at all, as libwayland-client takes it: a client started on a socket of its compositor's.
    {"WaylandSocket", nullptr, "x11", "5", true},
    {"WaylandSocketEmpty", nullptr, nullptr, "", true},
};

void PrintTo(const TSessionCase& Case, std::ostream* Out) { *Out << Case.Name; }

class WaylandSessionTest : public testing::TestWithParam<TSessionCase> {};

TEST_P(WaylandSessionTest, FromTheEnvironment)
{
    const TSessionCase& Case = GetParam();
    EXPECT_EQ(IsWaylandSession(Case.WaylandDisplay, Case.SessionType, Case.WaylandSocket), Case.Wayland);
}

INSTANTIATE_TEST_SUITE_P(Table, WaylandSessionTest, testing::ValuesIn(SessionCases), testing::PrintToStringParamName());

}  // namespace
