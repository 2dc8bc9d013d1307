// KWin's calls on the installed libwayland-client, against a KWin of the
// test's own at the other end of a socket pair, which reads the requests off
// the wire as KWin would and answers them as KWin 5.27 was seen to: the two
// globals bound by the names and versions announced, each request's
// arguments as sent, and the states read from stateChanged, with a key or a
// state outside the protocol's kept out.
#include "kwin/client_calls.h"

#include "test_helpers.h"
#include "wayland/wire_test_messages.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

using TStates = std::vector<std::pair<std::uint32_t, std::uint32_t>>;  // stateChanged's key and state, in order

/// KWin's end of the connection, on a thread of its own until the client
/// closes its end: each request it reads a line of Requests.
class TFakeKWinServer {
public:
    TFakeKWinServer(int Fd, bool bGlobals, TStates States)
        : FFd(Fd),
          FGlobals(bGlobals),
          FStates(std::move(States)),
          FThread([this] { Serve(); })
    {
    }
    TFakeKWinServer(const TFakeKWinServer&) = delete;
    TFakeKWinServer& operator=(const TFakeKWinServer&) = delete;
    ~TFakeKWinServer() { Join(); }

    /// The requests read, once the client has closed its end.
    const std::vector<std::string>& Requests()
    {
        Join();
        return FRequests;
    }

private:
    void Join()
    {
        if (FThread.joinable())
            FThread.join();
    }
    void Send(const std::string& Bytes) const { (void)send(FFd, Bytes.data(), Bytes.size(), MSG_NOSIGNAL); }
    void Serve()
    {
        std::string In;
        char Buffer[1024];
        for (;;) {
            const ssize_t Got = recv(FFd, Buffer, sizeof Buffer, 0);
            if (Got <= 0)
                return;
            In.append(Buffer, static_cast<std::size_t>(Got));
            while (In.size() >= 8) {
                std::size_t Offset = 0;
                const std::uint32_t Object = WordAt(In, Offset);
                const std::uint32_t Word = WordAt(In, Offset);
                const std::size_t Size = Word >> 16;
                if (Size < 8 || In.size() < Size)
                    break;
                Handle(Object, Word & 0xFFFFU, In.substr(0, Size), Offset);
                In.erase(0, Size);
            }
        }
    }
    void Handle(std::uint32_t Object, std::uint32_t Opcode, const std::string& Bytes, std::size_t Offset)
    {
        constexpr std::uint32_t Display = 1;
        if (Object == Display && Opcode == 1) {  // get_registry
            FRegistry = WordAt(Bytes, Offset);
            if (FGlobals) {
                Send(Message(FRegistry, 0, Words({7}) + Text("org_kde_kwin_keystate") + Words({1})));
                Send(Message(FRegistry, 0, Words({9}) + Text("org_kde_kwin_fake_input") + Words({4})));
            }
        } else if (Object == Display && Opcode == 0) {  // sync
            const std::uint32_t Callback = WordAt(Bytes, Offset);
            FRequests.emplace_back("sync");
            Send(Message(Callback, 0, Words({1})) + Message(Display, 1, Words({Callback})));
        } else if (Object == FRegistry && Opcode == 0) {  // bind: name, interface, version, new id
            const std::uint32_t Name = WordAt(Bytes, Offset);
            const std::string Interface = TextAt(Bytes, Offset);
            const std::uint32_t Version = WordAt(Bytes, Offset);
            const std::uint32_t Id = WordAt(Bytes, Offset);
            (Interface == "org_kde_kwin_keystate" ? FKeyState : FFakeInput) = Id;
            FRequests.push_back("bind " + std::to_string(Name) + " " + Interface + " " + std::to_string(Version));
        } else if (Object == FKeyState && FKeyState != 0 && Opcode == 0) {  // fetchStates
            FRequests.emplace_back("fetchStates");
            for (const auto& [Key, State] : FStates)
                Send(Message(FKeyState, 0, Words({Key, State})));
        } else if (Object == FFakeInput && FFakeInput != 0 && Opcode == 0) {  // authenticate
            const std::string Application = TextAt(Bytes, Offset);
            const std::string Reason = TextAt(Bytes, Offset);
            FRequests.push_back("authenticate " + Application + (Reason.empty() ? "" : " with a reason"));
        } else if (Object == FFakeInput && FFakeInput != 0 && Opcode == 10) {  // keyboard_key, the eleventh request
            const std::uint32_t Button = WordAt(Bytes, Offset);
            const std::uint32_t State = WordAt(Bytes, Offset);
            FRequests.push_back("keyboard_key " + std::to_string(Button) + " " + std::to_string(State));
        } else {
            FRequests.push_back("request " + std::to_string(Opcode) + " on " + std::to_string(Object));
        }
    }

    int FFd;
    bool FGlobals;
    TStates FStates;
    std::uint32_t FRegistry = 0;
    std::uint32_t FKeyState = 0;
    std::uint32_t FFakeInput = 0;
    std::vector<std::string> FRequests;
    std::thread FThread;  // last: it starts once the rest is set
};

using TKept = std::vector<std::optional<TKWinKeyState>>;  // by TKWinKey

struct TStatesCase {
    const char* Name;
    TStates Sent;
    TKept Kept;
};

const TStatesCase StatesCases[] = {
    {"EachKey", {{0, 0}, {1, 2}, {2, 1}}, {ksUnlocked, ksLocked, ksLatched}},
    {"TheLastOfAKey", {{1, 2}, {1, 0}}, {std::nullopt, ksUnlocked, std::nullopt}},
    {"KeyOutsideTheThree", {{3, 2}, {0xFFFFFFFFU, 2}, {1, 2}}, {std::nullopt, ksLocked, std::nullopt}},
    {"StateOutsideTheProtocol", {{1, 2}, {1, 3}, {2, 0xFFFFFFFFU}}, {std::nullopt, std::nullopt, std::nullopt}},
};

TEST(KWinClientCalls, RequestsOnTheWireAndStatesKept)
{
    for (const TStatesCase& Case : StatesCases) {
        SCOPED_TRACE(Case.Name);
        int Ends[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, Ends), 0) << std::strerror(errno);
        TFakeKWinServer Server(Ends[1], true, Case.Sent);
        {
            auto Connection = std::make_unique<TClientConnection>(LoadedWaylandClient(), Ends[0]);
            const steady_clock::time_point Deadline = steady_clock::now() + milliseconds(5000);
            Connection->RoundTrip(Deadline);
            TKWinClientCalls Calls(std::move(Connection));
            ASSERT_TRUE(OffersKWinWay(Calls.Globals()));
            Calls.Bind();
            Calls.FetchStates();
            Calls.RoundTrip(Deadline);
            TKept Kept;
            for (const TKWinKey Key : {kkCapsLock, kkNumLock, kkScrollLock})
                Kept.push_back(Calls.StateOf(Key));
            EXPECT_EQ(Kept, Case.Kept);
            Calls.Authenticate("Brimsel", "a reason");
            Calls.KeyboardKey(69, 1);
            Calls.KeyboardKey(69, 0);
            Calls.RoundTrip(Deadline);
        }
        EXPECT_EQ(Server.Requests(), (std::vector<std::string>{"sync", "bind 7 org_kde_kwin_keystate 1",
                                                               "bind 9 org_kde_kwin_fake_input 4", "fetchStates",
                                                               "sync", "authenticate Brimsel with a reason",
                                                               "keyboard_key 69 1", "keyboard_key 69 0", "sync"}));
        close(Ends[1]);
    }
}

// Globals gone between the choice and the bind: nothing is bound, and the
// line says what is missing.
TEST(KWinClientCalls, BindWithoutTheGlobalsIsRefused)
{
    int Ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, Ends), 0) << std::strerror(errno);
    TFakeKWinServer Server(Ends[1], false, {});
    {
        auto Connection = std::make_unique<TClientConnection>(LoadedWaylandClient(), Ends[0]);
        Connection->RoundTrip(steady_clock::now() + milliseconds(5000));
        TKWinClientCalls Calls(std::move(Connection));
        EXPECT_EQ(KeyboardErrorOf([&] { Calls.Bind(); }),
                  u"KWin no longer offers org_kde_kwin_keystate and org_kde_kwin_fake_input to Brimsel");
    }
    EXPECT_EQ(Server.Requests(), std::vector<std::string>{"sync"});
    close(Ends[1]);
}

}  // namespace
