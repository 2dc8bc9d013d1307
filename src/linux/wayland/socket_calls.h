// The calls through which a run reaches the compositor's socket: a
// connection made to it, or the one the environment hands over, kept for the
// run.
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
    /// listener whose backlog is full (ETIMEDOUT then). Fd, set only on
    /// success, is never 0, 1 or 2; a failed connect leaves no descriptor
    /// open.
    virtual int Connect(const std::string& Path, int& Fd, std::chrono::milliseconds Timeout) = 0;
    /// Takes over the descriptor Inherited, which the program was started
    /// with: closed on exec from now on, and moved above the standard
    /// streams where it is one of them. Fd, set only on success, is the
    /// program's own; EBADF where Inherited is not open.
    virtual int TakeOver(int Inherited, int& Fd) = 0;
    /// Closes the connection Fd.
    virtual void Close(int Fd) = 0;
};

/// The real calls.
std::unique_ptr<TSocketCalls> MakeSystemSocketCalls();
