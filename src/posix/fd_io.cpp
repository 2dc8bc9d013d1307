#include "fd_io.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

void TFd::Reset(int Fd)
{
    if (FFd >= 0)
        close(FFd);
    FFd = Fd;
}

int AboveStandardStreams(int Fd)
{
    if (Fd < 0 || Fd > STDERR_FILENO)
        return Fd;
    const int Moved = fcntl(Fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    const int Error = errno;
    close(Fd);
    errno = Error;
    return Moved;
}

int ReadFileUpTo(const std::string& Path, std::size_t Limit, std::string& Text)
{
    Text.clear();
    const TFd Fd(AboveStandardStreams(open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY)));
    if (!Fd)
        return errno;
    char Buffer[512];
    while (Text.size() < Limit) {
        const ssize_t Count = read(Fd.Get(), Buffer, std::min(sizeof(Buffer), Limit - Text.size()));
        if (Count < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (Count == 0)
            break;
        Text.append(Buffer, static_cast<std::size_t>(Count));
    }
    return 0;
}

int WriteAll(int Fd, std::string_view Bytes)
{
    while (!Bytes.empty()) {
        const ssize_t Written = write(Fd, Bytes.data(), Bytes.size());
        if (Written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (Written == 0)
            return EIO;
        Bytes.remove_prefix(static_cast<std::size_t>(Written));
    }
    return 0;
}

int ReadSome(int Fd, void* Buffer, std::size_t Size, std::size_t& Got)
{
    Got = 0;
    // A descriptor that blocks (the compositor's socket) is asked first
    // whether anything has come, so that the read never waits. One that
    // does not block is read at once: poll() does not show the end of a
    // FIFO that has never had a writer, which read() does.
    const int Flags = fcntl(Fd, F_GETFL);
    if (Flags < 0)
        return errno;
    if ((Flags & O_NONBLOCK) == 0) {
        pollfd Polled{Fd, POLLIN, 0};
        int Ready = 0;
        while ((Ready = poll(&Polled, 1, 0)) < 0) {
            if (errno != EINTR)
                return errno;
        }
        if (Ready == 0)
            return EAGAIN;
    }
    for (;;) {
        const ssize_t Count = read(Fd, Buffer, Size);
        if (Count >= 0) {
            Got = static_cast<std::size_t>(Count);
            return 0;
        }
        if (errno != EINTR)
            return errno;
    }
}
