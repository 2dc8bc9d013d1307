// The real socket calls against listeners of the test's own: what a connect()
// gives for each kind of listener, with one descriptor more open where it
// succeeds and none where it fails, a full backlog given up at the bound
// rather than waited on for ever, and a connection that never takes the
// place of a closed standard stream; a socket handed over taken as the
// program's own.
#include "wayland/socket_calls.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using std::chrono::milliseconds;

/// How many descriptors the process has open, -1 where that cannot be read.
int OpenDescriptors()
{
    DIR* Entries = opendir("/proc/self/fd");
    if (Entries == nullptr)
        return -1;
    int Count = 0;
    while (const dirent* Entry = readdir(Entries)) {
        if (Entry->d_name[0] != '.')
            ++Count;
    }
    closedir(Entries);
    return Count;
}

/// A listening Unix socket in a directory of its own, and what else the
/// test opened; all closed and removed at its end.
class TListener {
public:
    explicit TListener(int Backlog)
    {
        char Template[] = "/tmp/brimsel-socket-test.XXXXXX";
        if (mkdtemp(Template) == nullptr)
            ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
        FDirectory = Template;
        FPath = FDirectory + "/compositor";
        FFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un Address{};
        Address.sun_family = AF_UNIX;
        std::memcpy(Address.sun_path, FPath.c_str(), FPath.size() + 1);
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the socket API's own cast
        if (bind(FFd, reinterpret_cast<const sockaddr*>(&Address), sizeof Address) != 0 || listen(FFd, Backlog) != 0)
            ADD_FAILURE() << "bind or listen: " << std::strerror(errno);
    }
    TListener(const TListener&) = delete;
    TListener& operator=(const TListener&) = delete;
    ~TListener()
    {
        for (const int Fd : FClients)
            close(Fd);
        close(FFd);
        unlink(FPath.c_str());
        rmdir(FDirectory.c_str());
    }

    const std::string& Path() const { return FPath; }
    /// Fills the backlog of a listener made with a backlog of 0: the
    /// kernel keeps one connection more than the backlog waiting.
    void Fill()
    {
        int Fd = -1;
        ASSERT_EQ(MakeSystemSocketCalls()->Connect(FPath, Fd, milliseconds(1000)), 0);
        FClients.push_back(Fd);
    }

private:
    std::string FDirectory;
    std::string FPath;
    int FFd = -1;
    std::vector<int> FClients;
};

struct TConnectCase {
    const char* Name;
    int Backlog;
    bool bFull;
    std::string Suffix;  // appended to the listener's path
    int Error;
};

const TConnectCase ConnectCases[] = {
    {"Listening", 4, false, "", 0},
    {"NoSocket", 4, false, ".none", ENOENT},
    {"NameTooLong", 4, false, std::string(120, 'x'), ENAMETOOLONG},
    {"BacklogFull", 0, true, "", ETIMEDOUT},
};

void PrintTo(const TConnectCase& Case, std::ostream* Out) { *Out << Case.Name; }

class SocketConnectTest : public testing::TestWithParam<TConnectCase> {};

TEST_P(SocketConnectTest, Outcome)
{
    const TConnectCase& Case = GetParam();
    TListener Listener(Case.Backlog);
    if (Case.bFull)
        Listener.Fill();
    // In a child under an alarm, so that a connect() that waits for ever
    // fails the test instead of stopping it.
    const pid_t Child = fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
        alarm(5);
        const std::unique_ptr<TSocketCalls> Sockets = MakeSystemSocketCalls();
        const int Before = OpenDescriptors();
        int Fd = -1;
        const int Error = Sockets->Connect(Listener.Path() + Case.Suffix, Fd, milliseconds(200));
        const int Opened = OpenDescriptors() - Before;
        if (Before < 0 || Opened != (Error == 0 ? 1 : 0))
            _exit(2);
        _exit(Error == Case.Error && (Error != 0 || Fd > STDERR_FILENO) ? 0 : 1);
    }
    int Status = 0;
    ASSERT_EQ(waitpid(Child, &Status, 0), Child);
    EXPECT_TRUE(WIFEXITED(Status)) << "ended by signal " << WTERMSIG(Status);
    EXPECT_NE(WEXITSTATUS(Status), 2) << "a descriptor left open, or one too few";
    EXPECT_EQ(WEXITSTATUS(Status), 0) << "connect() did not give " << std::strerror(Case.Error);
}

INSTANTIATE_TEST_SUITE_P(Table, SocketConnectTest, testing::ValuesIn(ConnectCases), testing::PrintToStringParamName());

struct TClosedCase {
    const char* Name;
    std::vector<int> Closed;  // the standard streams the program starts without
};

const TClosedCase ClosedCases[] = {
    {"StandardInput", {STDIN_FILENO}},
    {"StandardOutput", {STDOUT_FILENO}},
    {"StandardError", {STDERR_FILENO}},
    {"AllThree", {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}},
};

void PrintTo(const TClosedCase& Case, std::ostream* Out) { *Out << Case.Name; }

class SocketAboveStreamsTest : public testing::TestWithParam<TClosedCase> {};

TEST_P(SocketAboveStreamsTest, ConnectionTakesNoStreamsPlace)
{
    const TClosedCase& Case = GetParam();
    TListener Listener(4);
    int Report[2] = {-1, -1};
    ASSERT_EQ(pipe(Report), 0);
    const pid_t Child = fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
        alarm(5);
        close(Report[0]);
        for (const int Fd : Case.Closed)
            close(Fd);
        int Fd = -1;
        const int Error = MakeSystemSocketCalls()->Connect(Listener.Path(), Fd, milliseconds(1000));
        const int Words[2] = {Error, Fd};
        _exit(write(Report[1], Words, sizeof Words) == sizeof Words ? 0 : 1);
    }
    close(Report[1]);
    int Words[2] = {-1, -1};
    const ssize_t Got = read(Report[0], Words, sizeof Words);
    close(Report[0]);
    int Status = 0;
    ASSERT_EQ(waitpid(Child, &Status, 0), Child);
    ASSERT_EQ(Got, static_cast<ssize_t>(sizeof Words));
    EXPECT_EQ(Words[0], 0) << std::strerror(Words[0]);
    EXPECT_GT(Words[1], STDERR_FILENO);
}

INSTANTIATE_TEST_SUITE_P(Table, SocketAboveStreamsTest, testing::ValuesIn(ClosedCases),
                         testing::PrintToStringParamName());

struct TTakeCase {
    const char* Name;
    int Number;  // the socket's number when it is handed over; -1 for one that is not open
    int Error;
};

/// In a child, whose standard streams it may take: 0 where TakeOver does
/// as Case says, else which step did not.
int TakeOverInChild(const TTakeCase& Case)
{
    int Ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, Ends) != 0)
        return 10;
    int Number = 50;
    if (Case.Number >= 0) {
        Number = Case.Number;
        if (dup2(Ends[0], Number) != Number)
            return 11;
    }
    int Fd = -1;
    const int Error = MakeSystemSocketCalls()->TakeOver(Number, Fd);
    if (Error != Case.Error)
        return 12;
    if (Error != 0)
        return Fd == -1 ? 0 : 13;
    if (Fd <= STDERR_FILENO || (fcntl(Fd, F_GETFD) & FD_CLOEXEC) == 0)
        return 14;
    // Still the same socket: what its other end sends arrives on it.
    char Byte = 0;
    return write(Ends[1], "x", 1) == 1 && read(Fd, &Byte, 1) == 1 && Byte == 'x' ? 0 : 15;
}

// A socket the program was started with (WAYLAND_SOCKET's) is closed on
// exec once taken, moved off a standard stream's number, and refused where
// the number names nothing open.
TEST(SocketTakeOver, ClosedOnExecAboveTheStandardStreams)
{
    const TTakeCase Cases[] = {
        {"AboveTheStreams", 20, 0},
        {"OnStandardInput", STDIN_FILENO, 0},
        {"NotOpen", -1, EBADF},
    };
    for (const TTakeCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const pid_t Child = fork();
        ASSERT_GE(Child, 0);
        if (Child == 0) {
            alarm(5);
            _exit(TakeOverInChild(Case));
        }
        int Status = 0;
        ASSERT_EQ(waitpid(Child, &Status, 0), Child);
        EXPECT_TRUE(WIFEXITED(Status));
        EXPECT_EQ(WEXITSTATUS(Status), 0);
    }
}

}  // namespace
