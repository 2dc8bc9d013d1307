// The standard-stream device on real file descriptors: what kind each one is
// taken for, and what a failed write reports.
#include "output_device_posix.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Holds the descriptors a test opens, closed at its end.
class TFds {
public:
    TFds() = default;
    TFds(const TFds&) = delete;
    TFds& operator=(const TFds&) = delete;
    ~TFds()
    {
        for (const int Fd : FFds)
            close(Fd);
    }
    int Add(int Fd)
    {
        if (Fd >= 0)
            FFds.push_back(Fd);
        return Fd;
    }

private:
    std::vector<int> FFds;
};

TEST(FdOutputDevice, KindOfEachDescriptor)
{
    TFds Fds;
    int Pipe[2] = {-1, -1};
    ASSERT_EQ(pipe(Pipe), 0);
    Fds.Add(Pipe[0]);
    Fds.Add(Pipe[1]);
    const int Null = Fds.Add(open("/dev/null", O_WRONLY | O_CLOEXEC));
    const int ReadOnly = Fds.Add(open("/dev/null", O_RDONLY | O_CLOEXEC));
    char File[] = "/tmp/brimsel-test-XXXXXX";
    const int Regular = Fds.Add(mkstemp(File));
    ASSERT_GE(Regular, 0);
    unlink(File);
    const int Closed = Fds.Add(dup(Null));
    close(Closed);

    const struct {
        const char* Name;
        int Fd;
        TDeviceKind Kind;
    } Cases[] = {
        {"pipe", Pipe[1], TDeviceKind::dkFileOrPipe},
        {"file", Regular, TDeviceKind::dkFileOrPipe},
        {"character device", Null, TDeviceKind::dkCharacter},
        {"read-only", ReadOnly, TDeviceKind::dkUnusable},
        {"read end of a pipe", Pipe[0], TDeviceKind::dkUnusable},
        {"closed", Closed, TDeviceKind::dkUnusable},
        {"never opened", -1, TDeviceKind::dkUnusable},
    };
    for (const auto& Case : Cases) {
        TFdOutputDevice Device(Case.Fd);
        EXPECT_EQ(Device.Open(), Case.Kind) << Case.Name;
    }
}

TEST(FdOutputDevice, WritesUtf8WithLfAndReportsFailures)
{
    TFds Fds;
    int Pipe[2] = {-1, -1};
    ASSERT_EQ(pipe(Pipe), 0);
    Fds.Add(Pipe[1]);
    TFdOutputDevice Device(Pipe[1]);
    ASSERT_EQ(Device.Open(), TDeviceKind::dkFileOrPipe);
    EXPECT_EQ(Device.Write(Device.Encode(std::u16string(u"\u00F8") + std::u16string(Device.LineEnd()))), 0);
    char Read[8] = {};
    EXPECT_EQ(read(Pipe[0], Read, sizeof Read), 3);
    EXPECT_EQ(std::string(Read, 3), "\xC3\xB8\n");

    // A reader that has gone: the program ignores SIGPIPE, so the write fails.
    close(Pipe[0]);
    const auto Previous = std::signal(SIGPIPE, SIG_IGN);
    EXPECT_EQ(Device.Write("x\n"), EPIPE);
    std::signal(SIGPIPE, Previous);

    const int Full = Fds.Add(open("/dev/full", O_WRONLY | O_CLOEXEC));
    ASSERT_GE(Full, 0);
    TFdOutputDevice FullDevice(Full);
    EXPECT_EQ(FullDevice.Open(), TDeviceKind::dkCharacter);
    EXPECT_EQ(FullDevice.Write("x\n"), ENOSPC);
}

}  // namespace
