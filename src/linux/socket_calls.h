// The call through which the Wayland way finds out whether the compositor is
// there: a connection to its socket, closed again at once.
#pragma once

#include <string>

/// Stream connections to Unix sockets named by path.
class TSocketCalls {
public:
    virtual ~TSocketCalls() = default;

    /// 0 on success, the errno value otherwise.
    virtual int Connect(const std::string& Path, int& Fd) = 0;
    virtual void Close(int Fd) = 0;
};

/// The real calls.
TSocketCalls& SystemSocketCalls();
