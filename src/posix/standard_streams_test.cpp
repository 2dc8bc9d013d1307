// The closed standard streams held at start-up, each case in a child process
// of its own, since it closes the test's own standard streams.
#include "standard_streams.h"

#include <gtest/gtest.h>

#include <initializer_list>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct TCase {
    const char* Name;
    std::initializer_list<int> Closed;
};

const TCase Cases[] = {
    {"Stdin", {0}}, {"Stdout", {1}}, {"Stderr", {2}}, {"StdoutAndStderr", {1, 2}}, {"All", {0, 1, 2}},
};

void PrintTo(const TCase& Case, std::ostream* Out) { *Out << Case.Name; }

// In the child: what went wrong, as its exit status; 0 when all held.
int HeldInChild(const TCase& Case)
{
    for (const int Fd : Case.Closed)
        close(Fd);
    HoldClosedStandardStreams();
    for (const int Fd : Case.Closed) {
        const int Flags = fcntl(Fd, F_GETFL);
        if (Flags == -1)
            return 10 + Fd;  // still closed
        if ((Flags & O_ACCMODE) != O_RDONLY)
            return 20 + Fd;  // writable: output would not fail
    }
    // The next descriptor anything opens lies above the standard streams.
    const int Socket = socket(AF_UNIX, SOCK_STREAM, 0);
    return Socket > STDERR_FILENO ? 0 : 30;
}

class StandardStreamsTest : public testing::TestWithParam<TCase> {};

TEST_P(StandardStreamsTest, ClosedOnesAreHeldReadOnly)
{
    const pid_t Child = fork();
    ASSERT_GE(Child, 0);
    if (Child == 0)
        _exit(HeldInChild(GetParam()));
    int Status = 0;
    ASSERT_EQ(waitpid(Child, &Status, 0), Child);
    ASSERT_TRUE(WIFEXITED(Status));
    EXPECT_EQ(WEXITSTATUS(Status), 0) << "10+n: n still closed; 20+n: n writable; 30: a new descriptor took 0 to 2";
}

INSTANTIATE_TEST_SUITE_P(Table, StandardStreamsTest, testing::ValuesIn(Cases), testing::PrintToStringParamName());

// An open stream is left as it is: a descriptor that is the user's own
// standard output keeps its file.
TEST(StandardStreams, OpenOnesAreLeft)
{
    const int Before = fcntl(STDOUT_FILENO, F_GETFL);
    struct stat Was {};
    ASSERT_EQ(fstat(STDOUT_FILENO, &Was), 0);
    HoldClosedStandardStreams();
    struct stat Now {};
    ASSERT_EQ(fstat(STDOUT_FILENO, &Now), 0);
    EXPECT_EQ(fcntl(STDOUT_FILENO, F_GETFL), Before);
    EXPECT_EQ(Now.st_ino, Was.st_ino);
    EXPECT_EQ(Now.st_dev, Was.st_dev);
}

}  // namespace
