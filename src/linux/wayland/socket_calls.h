// The calls through which the Wayland way speaks to the compositor: a
// connection to its socket, kept for the run, and the bytes of a round trip
// written to it and read from it.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

/// Stream connections to Unix sockets named by path. Each call that can fail
/// returns 0 on success and the errno value otherwise.
class TSocketCalls {
public:
    virtual ~TSocketCalls() = default;

    /// Connects to the socket at Path, waiting at most Timeout for a
    /// listener whose backlog is full (ETIMEDOUT then), and for each later
    /// Send. Fd, set only on success, is never 0, 1 or 2; a failed connect
    /// leaves no descriptor open.
    virtual int Connect(const std::string& Path, int& Fd, std::chrono::milliseconds Timeout) = 0;
    /// Writes all Size bytes, or fails.
    virtual int Send(int Fd, const void* Data, std::size_t Size) = 0;
    /// Reads what has come, without waiting: EAGAIN when nothing has, and
    /// Got 0 when the other end has closed the connection.
    virtual int Receive(int Fd, void* Buffer, std::size_t Size, std::size_t& Got) = 0;
    /// Closes the connection Fd.
    virtual void Close(int Fd) = 0;
};

/// The real calls.
std::unique_ptr<TSocketCalls> MakeSystemSocketCalls();
