// The connection on the installed libwayland-client, against a compositor of
// the test's own at the other end of a socket pair that sends the wire's
// bytes as a test row says: the globals read into their few facts, a removed
// one forgotten, each way a round trip fails told in its line, the wait held
// to the deadline even under events without end, and the requests the
// connection sends.
#include "wayland/client_connection.h"

#include "test_helpers.h"
#include "wayland/wire_test_messages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// The ids a fresh connection gives: the display's, then the registry asked
// for when the connection is made, then the first round trip's callback.
constexpr std::uint32_t DisplayId = 1;
constexpr std::uint32_t RegistryId = 2;
constexpr std::uint32_t FirstCallbackId = 3;

std::string Global(std::uint32_t Name, const std::string& Interface, std::uint32_t Version)
{
    return Message(RegistryId, 0, Words({Name}) + Text(Interface) + Words({Version}));
}
std::string GlobalRemoved(std::uint32_t Name) { return Message(RegistryId, 1, Words({Name})); }
// wl_callback.done, then wl_display.delete_id, as a compositor sends them.
std::string Done(std::uint32_t Callback)
{
    return Message(Callback, 0, Words({1})) + Message(DisplayId, 1, Words({Callback}));
}
std::string DisplayError(std::uint32_t Object, std::uint32_t Code, const std::string& What)
{
    return Message(DisplayId, 0, Words({Object, Code}) + Text(What));
}

/// The connected pair: the connection's end, handed to it, and the test's.
struct TPair {
    int Client = -1;
    int Server = -1;
    TPair()
    {
        int Ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, Ends) != 0)
            ADD_FAILURE() << "socketpair: " << std::strerror(errno);
        Client = Ends[0];
        Server = Ends[1];
    }
    TPair(const TPair&) = delete;
    TPair& operator=(const TPair&) = delete;
    ~TPair() { close(Server); }
    void Send(const std::string& Bytes) const
    {
        ASSERT_EQ(send(Server, Bytes.data(), Bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(Bytes.size()));
    }
    std::string Received() const
    {
        std::string All;
        char Buffer[256];
        ssize_t Got = 0;
        while ((Got = recv(Server, Buffer, sizeof Buffer, MSG_DONTWAIT)) > 0)
            All.append(Buffer, static_cast<std::size_t>(Got));
        return All;
    }
};

struct TRoundTripCase {
    const char* Name;
    std::string Sent;  // what the compositor has sent before the round trip
    bool bCloses;  // and then it closes its end
    TCompositorGlobals Globals;
    std::u16string Error;
};

const TOfferedGlobal NoGlobal;

// clang-format off
const TRoundTripCase RoundTripCases[] = {
    {"NoGlobals", Done(FirstCallbackId), false, {}, u""},
    {"KWinsTwoGlobals",
     Global(1, "wl_compositor", 4) + Global(7, "org_kde_kwin_keystate", 1) + Global(9, "org_kde_kwin_fake_input", 4) +
         Global(10, "zwlr_layer_shell_v1", 4) + Done(FirstCallbackId),
     false, {false, false, {7, 1}, {9, 4}}, u""},
    {"Wlroots", Global(1, "zwlr_output_manager_v1", 2) + Global(2, "gtk_shell1", 1) + Done(FirstCallbackId), false,
     {true, true, NoGlobal, NoGlobal}, u""},
    {"Weston", Global(1, "weston_desktop_shell", 1) + Done(FirstCallbackId), false, {false, true, NoGlobal, NoGlobal},
     u""},
    {"RemovedBeforeTheAnswer",
     Global(7, "org_kde_kwin_keystate", 1) + Global(9, "org_kde_kwin_fake_input", 4) + GlobalRemoved(9) +
         Done(FirstCallbackId),
     false, {false, false, {7, 1}, NoGlobal}, u""},
    {"AnotherNameRemoved", Global(7, "org_kde_kwin_keystate", 1) + GlobalRemoved(8) + Done(FirstCallbackId), false,
     {false, false, {7, 1}, NoGlobal}, u""},
    // The compositor's own text, control characters and all, made safe for a terminal.
    {"ProtocolError", DisplayError(DisplayId, 1, "invalid \x1b[2Jobject 2"), false, {},
     u"The Wayland compositor refused Brimsel's request (wl_display error 1): invalid ?[2Jobject 2"},
    {"ProtocolErrorOnTheRegistry", DisplayError(RegistryId, 3, "no such global"), false, {},
     u"The Wayland compositor refused Brimsel's request (wl_registry error 3): no such global"},
    // wl_display's own errors, which the library turns into errno values, each with its code.
    {"NoMemory", DisplayError(DisplayId, 2, "no memory"), false, {},
     u"The Wayland compositor refused Brimsel's request (wl_display error 2): no memory"},
    {"Implementation", DisplayError(DisplayId, 3, "internal"), false, {},
     u"The Wayland compositor refused Brimsel's request (wl_display error 3): internal"},
    {"Closed", "", true, {}, u"The Wayland compositor closed the connection"},
    {"ClosedAfterTheGlobals", Global(7, "org_kde_kwin_keystate", 1), true, {false, false, {7, 1}, NoGlobal},
     u"The Wayland compositor closed the connection"},
    {"Unanswered", Global(1, "wl_compositor", 4), false, {},
     u"The Wayland compositor did not answer within 10 seconds"},
    // The size of a message is the library's to check: one that claims more than a message can hold ends the
    // connection, and is not waited for.
    {"MessageTooLarge", Words({RegistryId, 0xFFFCU << 16}), true, {},
     u"The Wayland compositor closed the connection"},
};
// clang-format on

void PrintTo(const TRoundTripCase& Case, std::ostream* Out) { *Out << Case.Name; }

class ClientConnectionTest : public testing::TestWithParam<TRoundTripCase> {};

TEST_P(ClientConnectionTest, RoundTrip)
{
    const TRoundTripCase& Case = GetParam();
    const TPair Pair;
    TClientConnection Connection(LoadedWaylandClient(), Pair.Client);
    Pair.Send(Case.Sent);
    if (Case.bCloses)
        shutdown(Pair.Server, SHUT_WR);
    const steady_clock::time_point Start = steady_clock::now();
    const std::u16string Error = KeyboardErrorOf([&] { Connection.RoundTrip(Start + milliseconds(300)); });
    EXPECT_EQ(Error, Case.Error);
    EXPECT_LT(steady_clock::now() - Start, milliseconds(2000));
    EXPECT_EQ(Connection.Globals(), Case.Globals);
}

INSTANTIATE_TEST_SUITE_P(Table, ClientConnectionTest, testing::ValuesIn(RoundTripCases),
                         testing::PrintToStringParamName());

// The requests as the compositor reads them: the registry asked for when the
// connection is made, then one wl_display.sync per round trip, with new ids.
TEST(ClientConnection, SendsTheRegistryThenASyncPerRoundTrip)
{
    const TPair Pair;
    TClientConnection Connection(LoadedWaylandClient(), Pair.Client);
    Pair.Send(Done(FirstCallbackId));
    Connection.RoundTrip(steady_clock::now() + milliseconds(2000));
    Pair.Send(Done(FirstCallbackId));  // the library gives a deleted id again
    Connection.RoundTrip(steady_clock::now() + milliseconds(2000));
    EXPECT_EQ(Pair.Received(), Message(DisplayId, 1, Words({RegistryId})) +
                                   Message(DisplayId, 0, Words({FirstCallbackId})) +
                                   Message(DisplayId, 0, Words({FirstCallbackId})));
}

// A compositor that announces globals without end: the round trip still ends
// at its deadline, however much has come.
TEST(ClientConnection, EventsWithoutEndEndAtTheDeadline)
{
    const TPair Pair;
    std::atomic<bool> bStop = false;
    std::atomic<std::size_t> Sent = 0;
    std::thread Flood([&] {
        const std::string Some = Global(1, "wl_output_flood_of_a_rather_long_name", 4);
        std::string Block;
        for (int I = 0; I < 64; ++I)
            Block += Some;
        while (!bStop) {
            const ssize_t Wrote = send(Pair.Server, Block.data(), Block.size(), MSG_NOSIGNAL);
            if (Wrote <= 0)
                break;
            Sent += static_cast<std::size_t>(Wrote);
        }
    });
    std::u16string Error;
    const steady_clock::time_point Start = steady_clock::now();
    {
        TClientConnection Connection(LoadedWaylandClient(), Pair.Client);
        Error = KeyboardErrorOf([&] { Connection.RoundTrip(Start + milliseconds(500)); });
    }
    const steady_clock::duration Took = steady_clock::now() - Start;
    bStop = true;
    shutdown(Pair.Server, SHUT_RDWR);
    Flood.join();
    EXPECT_EQ(Error, u"The Wayland compositor did not answer within 10 seconds");
    EXPECT_GE(Took, milliseconds(500));
    EXPECT_LT(Took, milliseconds(2000));
    // The connection read the flood all the while, not only at the end.
    EXPECT_GT(Sent.load(), std::size_t{1} << 20);
}

TEST(ProtocolErrorText, WhatFollowsTheCodeInTheLibrarysLine)
{
    struct TTextCase {
        const char* Name;
        const char* Log;
        std::uint32_t Code;
        const char* Text;
    };
    const TTextCase Cases[] = {
        {"AsLogged", "wl_display@1: error 1: invalid object 2", 1, "invalid object 2"},
        {"AnotherCode", "wl_display@1: error 1: invalid object 2", 2, ""},
        {"AnotherLine", "error in client communication (pid 7)", 1, ""},
        {"TextWithTheMarkInIt", "wl_seat@3: error 0: says error 0: twice", 0, "says error 0: twice"},
    };
    for (const TTextCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        EXPECT_EQ(ProtocolErrorText(Case.Log, Case.Code), Case.Text);
    }
}

TEST(LoggedErrorCode, OfTheInterfaceNamed)
{
    struct TCodeCase {
        const char* Name;
        const char* Log;
        bool bFound;
        std::uint32_t Code;
    };
    const TCodeCase Cases[] = {
        {"Display", "wl_display@1: error 1: invalid object 2", true, 1},
        {"AnotherInterface", "wl_displays@1: error 1: x", false, 0},
        {"NoCode", "wl_display@1: error : x", false, 0},
        {"NotALine", "wl_display@1: error 12", false, 0},
        {"Other", "error marshalling arguments", false, 0},
    };
    for (const TCodeCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        std::uint32_t Code = 0;
        EXPECT_EQ(LoggedErrorCode(Case.Log, "wl_display", Code), Case.bFound);
        EXPECT_EQ(Code, Case.Code);
    }
}

}  // namespace
