// The calls through which the Wayland way talks to local sockets: whether the
// compositor's socket answers, and sway's command socket.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

/// Stream connections to Unix sockets named by path. Each call that can fail
/// returns 0 on success and the errno value otherwise.
class TSocketCalls {
public:
    virtual ~TSocketCalls() = default;

    virtual int Connect(const std::string& Path, int& Fd) = 0;
    /// Sends all of Bytes.
    virtual int Send(int Fd, const std::string& Bytes) = 0;
    /// Receives exactly Size bytes into Bytes, waiting at most Timeout in
    /// all; ETIMEDOUT when they do not come in time, ECONNRESET when the
    /// other end closes first.
    virtual int Receive(int Fd, std::size_t Size, std::chrono::milliseconds Timeout, std::string& Bytes) = 0;
    virtual void Close(int Fd) = 0;
};

/// The real calls.
TSocketCalls& SystemSocketCalls();
