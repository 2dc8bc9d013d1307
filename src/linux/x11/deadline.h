// The bound on one X connection: XAnswerSeconds from the first step of
// opening it (the host name, the authority file, connect) to its last reply.
#pragma once

#include <chrono>
#include <csignal>
#include <cstddef>
#include <optional>
#include <string>

/// The time an X connection may take, owned by the connection. The program's
/// own waits ask WaitFor, ReadWithin or Left; libxcb waits in poll() without
/// a limit, so when the bound passes a timer signal shuts the watched socket
/// down, and libxcb takes the connection as broken. The signal is unblocked
/// and its handler set for the deadline's life, so a parent that blocked or
/// ignored it does not lift the bound. The handler reaches the watched socket
/// through the one place a handler can, so there is one deadline at a time:
/// a second, while one lives, is refused.
class TXDeadline {
public:
    /// Starts the bound for the X display DisplayName; raises EKeyboardError
    /// where another deadline lives, or where the signal's handling, its mask
    /// or the timer cannot be set.
    explicit TXDeadline(const std::string& DisplayName);
    TXDeadline(const TXDeadline&) = delete;
    TXDeadline& operator=(const TXDeadline&) = delete;
    /// Stops the timer and gives the signal back its earlier handling; where
    /// the timer cannot be stopped, the handler stays, watching nothing, so
    /// that an alarm still to come cannot end the process.
    ~TXDeadline();

    /// The socket to shut down when the bound passes; -1 for none.
    void Watch(int Fd);
    bool Passed() const;
    /// What is left of the bound; zero once it has passed.
    std::chrono::milliseconds Left() const;
    /// Waits until Fd is ready for Events (POLLIN, POLLOUT) or shows an error
    /// or its end; false where the bound passed first.
    bool WaitFor(int Fd, short Events) const;
    /// Reads what Fd holds, up to Size bytes, as ReadSome does, and where
    /// nothing has come yet waits for it within the bound: ReadSome's outcome
    /// (0, with Got 0 at the end of the stream; else the errno value), or
    /// nullopt where the bound passed first.
    std::optional<int> ReadWithin(int Fd, void* Buffer, std::size_t Size, std::size_t& Got) const;

private:
    void GiveBackSignal() const;

    std::chrono::steady_clock::time_point FEnd;
    struct sigaction FOldAction {};
    bool FWasBlocked = false;
};
