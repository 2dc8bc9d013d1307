// A connect() that gives up where the run's bound for it ends. A stream
// socket's connect() waits where the listener's backlog is full or the host
// does not answer yet; the send timeout is the one bound Linux gives it.
#pragma once

#include <chrono>

#include <sys/socket.h>

/// Connects the stream socket Fd to Address, waiting at most Bound. The
/// bound stays on Fd for each later write. 0 on success; ETIMEDOUT where the
/// bound ran out, or was 0; else the errno value.
int ConnectWithin(int Fd, const sockaddr* Address, socklen_t Length, std::chrono::microseconds Bound);
