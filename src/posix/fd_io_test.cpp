// The descriptor helpers on real pipes: a write that a signal and a slow
// reader break into pieces still delivers every byte in order, a read never
// waits on a descriptor that blocks, and each failure reports its errno.
#include "fd_io.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <ostream>
#include <pthread.h>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

/// A pipe, both ends closed at the end of the test unless closed before.
class TPipe {
public:
    TPipe() { EXPECT_EQ(pipe2(FFds, O_CLOEXEC), 0); }
    TPipe(const TPipe&) = delete;
    TPipe& operator=(const TPipe&) = delete;
    ~TPipe()
    {
        CloseReader();
        CloseWriter();
    }
    int Reader() const { return FFds[0]; }
    int Writer() const { return FFds[1]; }
    void CloseReader() { Close(FFds[0]); }
    void CloseWriter() { Close(FFds[1]); }

private:
    static void Close(int& Fd)
    {
        if (Fd >= 0)
            close(Fd);
        Fd = -1;
    }
    int FFds[2] = {-1, -1};
};

void OnSignal(int /*Signal*/) {}

TEST(WriteAll, DeliversEveryByteThroughSignalsAndPartialWrites)
{
    // A signal without SA_RESTART, sent to the writer while it is blocked on
    // the full pipe, ends that write early or with EINTR.
    struct sigaction Action {};
    struct sigaction Old {};
    Action.sa_handler = OnSignal;
    sigemptyset(&Action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &Action, &Old), 0);

    TPipe Pipe;
    std::string Bytes(1 << 20, '\0');
    for (std::size_t I = 0; I < Bytes.size(); ++I)
        Bytes[I] = static_cast<char>(I * 7 % 251);
    const pthread_t Writer = pthread_self();
    std::string Read;
    std::thread Reader([&] {
        char Buffer[4096];
        for (;;) {
            pthread_kill(Writer, SIGUSR1);
            const ssize_t Count = read(Pipe.Reader(), Buffer, sizeof Buffer);
            if (Count <= 0)
                break;
            Read.append(Buffer, static_cast<std::size_t>(Count));
        }
    });
    const int Error = WriteAll(Pipe.Writer(), Bytes);
    Pipe.CloseWriter();
    Reader.join();
    sigaction(SIGUSR1, &Old, nullptr);
    EXPECT_EQ(Error, 0);
    EXPECT_TRUE(Read == Bytes) << "read " << Read.size() << " of " << Bytes.size() << " bytes, or not in order";
}

TEST(WriteAll, ReportsTheFailedWritesErrno)
{
    TPipe Pipe;
    EXPECT_EQ(WriteAll(Pipe.Reader(), "x"), EBADF) << "the reading end";
    // The program ignores SIGPIPE; so does this test while the reader is gone.
    const auto Old = signal(SIGPIPE, SIG_IGN);
    Pipe.CloseReader();
    EXPECT_EQ(WriteAll(Pipe.Writer(), "x"), EPIPE) << "no reader";
    signal(SIGPIPE, Old);
    EXPECT_EQ(WriteAll(Pipe.Writer(), ""), 0) << "nothing to write";
}

struct TReadCase {
    const char* Name;
    bool bNonBlocking;  // the reading end opened with O_NONBLOCK
    std::string Written;  // what the pipe holds before the read
    bool bWriterClosed;
    std::size_t Size;  // how much the read asks for
    int Error;
    std::string Got;
};

void PrintTo(const TReadCase& Case, std::ostream* Out) { *Out << Case.Name; }

class ReadSomeTest : public testing::TestWithParam<TReadCase> {};

// A pipe that blocks: a read that waited would hang the test.
TEST_P(ReadSomeTest, TakesWhatHasComeWithoutWaiting)
{
    const TReadCase& Case = GetParam();
    TPipe Pipe;
    if (Case.bNonBlocking) {
        ASSERT_EQ(fcntl(Pipe.Reader(), F_SETFL, O_NONBLOCK), 0);
    }
    ASSERT_EQ(WriteAll(Pipe.Writer(), Case.Written), 0);
    if (Case.bWriterClosed)
        Pipe.CloseWriter();
    std::string Buffer(Case.Size, '?');
    std::size_t Got = 99;
    EXPECT_EQ(ReadSome(Pipe.Reader(), Buffer.data(), Buffer.size(), Got), Case.Error);
    EXPECT_EQ(Buffer.substr(0, Got), Case.Got);
}

INSTANTIATE_TEST_SUITE_P(States, ReadSomeTest,
                         testing::Values(TReadCase{"NothingYet", false, "", false, 16, EAGAIN, ""},
                                         TReadCase{"LessThanAskedFor", false, "abc", false, 16, 0, "abc"},
                                         TReadCase{"MoreThanAskedFor", false, "abcdef", false, 4, 0, "abcd"},
                                         TReadCase{"TheEnd", false, "", true, 16, 0, ""},
                                         TReadCase{"TheLastBytesBeforeTheEnd", false, "xyz", true, 16, 0, "xyz"},
                                         TReadCase{"NothingYetWithoutBlocking", true, "", false, 16, EAGAIN, ""},
                                         TReadCase{"SomeWithoutBlocking", true, "abc", false, 16, 0, "abc"},
                                         TReadCase{"TheEndWithoutBlocking", true, "", true, 16, 0, ""}),
                         testing::PrintToStringParamName());

// A FIFO opened without blocking before any writer came: poll() shows
// nothing, but the stream has ended, as read() says.
TEST(ReadSome, SeesTheEndOfAFifoThatNeverHadAWriter)
{
    char Dir[] = "/tmp/brimsel-fd-io-XXXXXX";
    ASSERT_NE(mkdtemp(Dir), nullptr);
    const std::string Path = std::string(Dir) + "/fifo";
    ASSERT_EQ(mkfifo(Path.c_str(), 0600), 0);
    const int Fd = open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    unlink(Path.c_str());
    rmdir(Dir);
    ASSERT_GE(Fd, 0);
    char Byte = 0;
    std::size_t Got = 99;
    EXPECT_EQ(ReadSome(Fd, &Byte, 1, Got), 0);
    EXPECT_EQ(Got, 0U);
    close(Fd);
}

TEST(ReadSome, ReportsABadDescriptor)
{
    TPipe Pipe;
    const int Closed = Pipe.Writer();
    Pipe.CloseWriter();
    char Byte = 0;
    std::size_t Got = 99;
    EXPECT_EQ(ReadSome(Closed, &Byte, 1, Got), EBADF);
    EXPECT_EQ(Got, 0U);
}

struct TReadFileCase {
    const char* Name;
    std::string Contents;  // the file's; none is made where Missing
    bool Missing;
    std::size_t Limit;
    int Error;
    std::string Read;
};

const TReadFileCase ReadFileCases[] = {
    {"Whole", "UID=1000\nTYPE=wayland\n", false, 64, 0, "UID=1000\nTYPE=wayland\n"},
    {"LongerThanOneRead", std::string(1500, 'x'), false, 4096, 0, std::string(1500, 'x')},
    {"CutAtTheLimit", "0123456789", false, 4, 0, "0123"},
    {"Empty", "", false, 64, 0, ""},
    {"Missing", "", true, 64, ENOENT, ""},
};

void PrintTo(const TReadFileCase& Case, std::ostream* Out) { *Out << Case.Name; }

class ReadFileUpToTest : public testing::TestWithParam<TReadFileCase> {};

TEST_P(ReadFileUpToTest, WholeOrCut)
{
    const TReadFileCase& Case = GetParam();
    const std::string Path = testing::TempDir() + "brimsel-read-file-" + Case.Name;
    unlink(Path.c_str());
    if (!Case.Missing) {
        const int Fd = open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(Fd, 0);
        ASSERT_EQ(WriteAll(Fd, Case.Contents), 0);
        close(Fd);
    }

    std::string Text = "left over";
    EXPECT_EQ(ReadFileUpTo(Path, Case.Limit, Text), Case.Error);
    EXPECT_EQ(Text, Case.Read);
    unlink(Path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Table, ReadFileUpToTest, testing::ValuesIn(ReadFileCases), testing::PrintToStringParamName());

}  // namespace
