// The connection's deadline: its bound, its waits, and the timer signal that
// cuts libxcb's waits short, whatever the process inherited for that signal.
#include "x11/deadline.h"

#include "fd_io.h"
#include "test_helpers.h"
#include "x11/connection.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

/// A connected pair of stream sockets, closed at the end of the test.
class TSocketPair {
public:
    TSocketPair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, FFds), 0); }
    TSocketPair(const TSocketPair&) = delete;
    TSocketPair& operator=(const TSocketPair&) = delete;
    ~TSocketPair()
    {
        close(FFds[0]);
        CloseTheirs();
    }
    int Ours() const { return FFds[0]; }
    int Theirs() const { return FFds[1]; }
    void CloseTheirs()
    {
        if (FFds[1] >= 0)
            close(std::exchange(FFds[1], -1));
    }

private:
    int FFds[2] = {-1, -1};
};

const std::string DisplayName = ":9";

bool AlarmBlocked()
{
    sigset_t Mask;
    pthread_sigmask(SIG_SETMASK, nullptr, &Mask);
    return sigismember(&Mask, SIGALRM) == 1;
}

void BlockAlarm(int How)
{
    sigset_t Alarm;
    sigemptyset(&Alarm);
    sigaddset(&Alarm, SIGALRM);
    pthread_sigmask(How, &Alarm, nullptr);
}

TEST(XDeadline, StartsWithTheWholeBound)
{
    const TXDeadline Deadline(DisplayName);
    EXPECT_FALSE(Deadline.Passed());
    EXPECT_LE(Deadline.Left(), std::chrono::seconds(XAnswerSeconds));
    EXPECT_GT(Deadline.Left(), std::chrono::seconds(XAnswerSeconds) - std::chrono::milliseconds(500));
}

TEST(XDeadline, WaitsForWhatHasCome)
{
    const TXDeadline Deadline(DisplayName);
    const TSocketPair Pair;
    EXPECT_TRUE(Deadline.WaitFor(Pair.Ours(), POLLOUT)) << "room to write";
    ASSERT_EQ(write(Pair.Theirs(), "x", 1), 1);
    EXPECT_TRUE(Deadline.WaitFor(Pair.Ours(), POLLIN)) << "a byte to read";
}

// Nothing there yet: the read waits for the byte that comes later, then
// sees the end once the other side has closed.
TEST(XDeadline, ReadsWhatComesLaterThenTheEnd)
{
    const TXDeadline Deadline(DisplayName);
    TSocketPair Pair;
    std::thread Writer([&Pair] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(write(Pair.Theirs(), "x", 1), 1);
        Pair.CloseTheirs();
    });
    char Bytes[4] = {};
    std::size_t Got = 0;
    EXPECT_EQ(Deadline.ReadWithin(Pair.Ours(), Bytes, sizeof Bytes, Got), std::optional<int>(0));
    EXPECT_EQ(std::string(Bytes, Got), "x");
    Writer.join();
    EXPECT_EQ(Deadline.ReadWithin(Pair.Ours(), Bytes, sizeof Bytes, Got), std::optional<int>(0));
    EXPECT_EQ(Got, 0U) << "the end of the stream";
}

// The signal comes between two steps of the program's: errno stays as the
// step before it left it, whatever shutdown() said in the handler.
TEST(XDeadline, TheSignalLeavesErrnoAsItWas)
{
    TXDeadline Deadline(DisplayName);
    // Not a socket, so the handler's shutdown() fails, with ENOTSOCK.
    const TFd NotASocket(open("/dev/null", O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(NotASocket);
    Deadline.Watch(NotASocket.Get());
    errno = EDOM;
    pthread_kill(pthread_self(), SIGALRM);
    EXPECT_EQ(errno, EDOM);
}

// One deadline at a time: a second is refused with an error, and the first
// keeps the signal and its socket.
TEST(XDeadline, ASecondWhileOneLivesIsRefused)
{
    const TSocketPair Pair;
    {
        TXDeadline First(DisplayName);
        First.Watch(Pair.Ours());
        EXPECT_EQ(KeyboardErrorOf([] { const TXDeadline Second(DisplayName); }),
                  u"Cannot open the X display :9 that DISPLAY names: the bound of another connection to an X display "
                  u"is running, and a run has one at a time");
        pthread_kill(pthread_self(), SIGALRM);
        char Byte = 0;
        EXPECT_EQ(recv(Pair.Theirs(), &Byte, 1, MSG_DONTWAIT), 0) << "the first deadline's socket is still open";
    }
    EXPECT_EQ(KeyboardErrorOf([] { const TXDeadline Next(DisplayName); }), u"") << "once the first has gone";
}

/// What the process holds for the timer's signal when a deadline starts.
enum class TInherited { inDefault, inBlocked, inIgnored };

struct TSignalCase {
    const char* Name;
    TInherited Inherited;
};

void PrintTo(const TSignalCase& Case, std::ostream* Out) { *Out << Case.Name; }

class XDeadlineSignalTest : public testing::TestWithParam<TSignalCase> {};

// The timer's signal, sent at once rather than after the bound, shuts the
// watched socket down: its peer sees the end.
TEST_P(XDeadlineSignalTest, ShutsTheWatchedSocketDown)
{
    const TSignalCase& Case = GetParam();
    const TInherited Inherited = Case.Inherited;
    struct sigaction Before {};
    sigaction(SIGALRM, nullptr, &Before);
    if (Inherited == TInherited::inBlocked)
        BlockAlarm(SIG_BLOCK);
    if (Inherited == TInherited::inIgnored)
        signal(SIGALRM, SIG_IGN);
    const TSocketPair Pair;
    {
        TXDeadline Deadline(DisplayName);
        EXPECT_FALSE(AlarmBlocked());
        Deadline.Watch(Pair.Ours());
        pthread_kill(pthread_self(), SIGALRM);
        char Byte = 0;
        EXPECT_EQ(read(Pair.Theirs(), &Byte, 1), 0) << "the watched socket is still open";
    }
    // What the process had is given back.
    EXPECT_EQ(AlarmBlocked(), Inherited == TInherited::inBlocked);
    struct sigaction After {};
    sigaction(SIGALRM, nullptr, &After);
    EXPECT_EQ(After.sa_handler, Inherited == TInherited::inIgnored ? SIG_IGN : SIG_DFL);
    BlockAlarm(SIG_UNBLOCK);
    sigaction(SIGALRM, &Before, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Inherited, XDeadlineSignalTest,
                         testing::Values(TSignalCase{"Default", TInherited::inDefault},
                                         TSignalCase{"Blocked", TInherited::inBlocked},
                                         TSignalCase{"Ignored", TInherited::inIgnored}),
                         testing::PrintToStringParamName());

}  // namespace
