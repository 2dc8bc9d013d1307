#include "connect_within.h"

#include <cerrno>

#include <sys/time.h>

int ConnectWithin(int Fd, const sockaddr* Address, socklen_t Length, std::chrono::microseconds Bound)
{
    // A send timeout of 0 would mean no bound at all.
    if (Bound.count() <= 0)
        return ETIMEDOUT;
    const auto Seconds = std::chrono::duration_cast<std::chrono::seconds>(Bound);
    const timeval Timeout{static_cast<time_t>(Seconds.count()), static_cast<suseconds_t>((Bound - Seconds).count())};
    if (setsockopt(Fd, SOL_SOCKET, SO_SNDTIMEO, &Timeout, sizeof Timeout) != 0)
        return errno;
    if (connect(Fd, Address, Length) == 0)
        return 0;
    // At the send timeout a Unix socket gives up with EAGAIN, a TCP one
    // with EINPROGRESS.
    return errno == EAGAIN || errno == EINPROGRESS ? ETIMEDOUT : errno;
}
