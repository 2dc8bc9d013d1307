// The talk with the compositor apart from the keyboard: whether the
// environment names a Wayland session, and the connection's reads of an
// answer that comes in pieces, or never comes whole.
#include "wayland/compositor.h"

#include "test_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int Socket = 9;

/// What ends the bytes a compositor sends.
enum TAfter : std::uint8_t {
    afNothing,  // nothing more has come yet
    afClose,  // the compositor closes the connection
    afReadError,  // the read fails
};

/// The compositor's end of the connection: what it has sent so far, handed
/// over as the reads take it, and what it is sent, a write a line.
class TFakeSocket final : public TSocketCalls {
public:
    std::string Arrived;
    TAfter After = afNothing;
    int SendError = 0;
    std::vector<std::string> Sent;
    std::vector<int> Closed;

    int Connect(const std::string& /*Path*/, int& /*Fd*/, std::chrono::milliseconds /*Timeout*/) override
    {
        ADD_FAILURE() << "the connection connects nothing";
        return ECONNREFUSED;
    }
    int Send(int Fd, const void* Data, std::size_t Size) override
    {
        EXPECT_EQ(Fd, Socket);
        if (SendError != 0)
            return SendError;
        Sent.emplace_back(static_cast<const char*>(Data), Size);
        return 0;
    }
    int Receive(int Fd, void* Buffer, std::size_t Size, std::size_t& Got) override
    {
        EXPECT_EQ(Fd, Socket);
        Got = 0;
        if (Arrived.empty())
            return After == afClose ? 0 : After == afReadError ? EIO : EAGAIN;
        Got = std::min(Size, Arrived.size());
        std::memcpy(Buffer, Arrived.data(), Got);
        Arrived.erase(0, Got);
        return 0;
    }
    void Close(int Fd) override { Closed.push_back(Fd); }
};

// The ids a new connection gives: the registry 2, the first round trip's
// callback 3.
constexpr std::uint32_t Registry = 2;
constexpr std::uint32_t Callback = 3;
// wl_registry.global: the name 1, "wl_seat" padded to whole words, the version.
const std::string Seat = Words({Registry, 28U << 16, 1, 8}) + std::string("wl_seat\0", 8) + Words({1});
// wl_callback.done, then wl_display.delete_id, as a compositor sends them.
const std::string Done = Words({Callback, 12U << 16, 0}) + Words({1, 12U << 16 | 1U, Callback});

struct TAnswerCase {
    const char* Name;
    std::vector<std::string> Pieces;  // what has come before each read
    TAfter After;  // what follows the last piece
    std::u16string Error;  // empty: answered at the last piece, and not before
};

// clang-format off
const TAnswerCase AnswerCases[] = {
    {"Whole", {Seat + Done}, afNothing, u""},
    // Cut inside a word and inside a message: what came first is kept.
    {"InPieces", {Seat.substr(0, 5), Seat.substr(5, 13), Seat.substr(18) + Done.substr(0, 7), Done.substr(7)},
     afNothing, u""},
    {"ClosedBeforeTheAnswer", {Seat}, afClose, u"The Wayland compositor closed the connection"},
    {"ReadFails", {Seat.substr(0, 6)}, afReadError, u"Cannot read from the Wayland compositor: Input/output error"},
    // A message whose size is less than its header.
    {"Garbled", {Seat + Words({Callback, 4U << 16})}, afNothing, u"The Wayland compositor's answer cannot be read"},
};
// clang-format on

void PrintTo(const TAnswerCase& Case, std::ostream* Out) { *Out << Case.Name; }

class CompositorAnswerTest : public testing::TestWithParam<TAnswerCase> {};

TEST_P(CompositorAnswerTest, ReadAsItComes)
{
    const TAnswerCase& Case = GetParam();
    TFakeSocket Fake;
    std::u16string Error;
    {
        TCompositorConnection Connection(Fake, Socket);
        ASSERT_EQ(Connection.AskRoundTrip(true), Callback);
        std::vector<TWaylandGlobal> Globals;
        Error = KeyboardErrorOf([&] {
            for (std::size_t I = 0; I < Case.Pieces.size(); ++I) {
                Fake.Arrived += Case.Pieces[I];
                if (I + 1 == Case.Pieces.size())
                    Fake.After = Case.After;
                const bool bAnswered = Connection.ReadAnswer(Callback, &Globals);
                EXPECT_EQ(bAnswered, I + 1 == Case.Pieces.size()) << "after piece " << I;
            }
        });
        if (Case.Error.empty()) {
            EXPECT_EQ(Globals, (std::vector<TWaylandGlobal>{{1, "wl_seat"}}));
        }
    }
    EXPECT_EQ(Error, Case.Error);
    // The globals and the round trip asked for in one write, and the
    // connection closed when it goes.
    EXPECT_EQ(Fake.Sent, std::vector<std::string>{Words({1, 12U << 16 | 1U, Registry, 1, 12U << 16, Callback})});
    EXPECT_EQ(Fake.Closed, std::vector<int>{Socket});
}

INSTANTIATE_TEST_SUITE_P(Table, CompositorAnswerTest, testing::ValuesIn(AnswerCases),
                         testing::PrintToStringParamName());

TEST(CompositorConnection, AWriteThatFailsIsReported)
{
    TFakeSocket Fake;
    Fake.SendError = EPIPE;
    TCompositorConnection Connection(Fake, Socket);
    EXPECT_EQ(KeyboardErrorOf([&] { (void)Connection.AskRoundTrip(false); }),
              u"Cannot write to the Wayland compositor: Broken pipe");
}

struct TSessionCase {
    const char* Name;
    const char* WaylandDisplay;
    const char* SessionType;
    bool Wayland;
};

const TSessionCase SessionCases[] = {
    {"WaylandDisplay", "wayland-0", nullptr, true},
    {"SessionTypeWayland", nullptr, "wayland", true},
    {"EmptyWaylandDisplayX11Session", "", "x11", false},
    {"TtySession", nullptr, "tty", false},
    {"Neither", nullptr, nullptr, false},
    {"SessionTypeIsComparedWhole", nullptr, "waylandx", false},
};

void PrintTo(const TSessionCase& Case, std::ostream* Out) { *Out << Case.Name; }

class WaylandSessionTest : public testing::TestWithParam<TSessionCase> {};

TEST_P(WaylandSessionTest, FromTheEnvironment)
{
    const TSessionCase& Case = GetParam();
    EXPECT_EQ(IsWaylandSession(Case.WaylandDisplay, Case.SessionType), Case.Wayland);
}

INSTANTIATE_TEST_SUITE_P(Table, WaylandSessionTest, testing::ValuesIn(SessionCases), testing::PrintToStringParamName());

}  // namespace
