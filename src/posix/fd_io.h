// The program's own file descriptors: their owner, the move that keeps one
// clear of the standard streams, and the two ways the program moves bytes
// through them, all of them out and what has come in. Every layer that writes
// or reads a descriptor goes through these, so a signal never cuts a transfer
// short.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

/// Owns one descriptor, and closes it when it goes; -1 owns nothing.
class TFd {
public:
    TFd() = default;
    explicit TFd(int Fd) : FFd(Fd) {}
    TFd(TFd&& Other) noexcept : FFd(std::exchange(Other.FFd, -1)) {}
    TFd& operator=(TFd&& Other) noexcept
    {
        if (this != &Other)
            Reset(std::exchange(Other.FFd, -1));
        return *this;
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    ~TFd() { Reset(); }

    int Get() const { return FFd; }
    explicit operator bool() const { return FFd >= 0; }
    /// Hands the descriptor over to the caller, who closes it.
    int Release() { return std::exchange(FFd, -1); }
    /// Closes the descriptor owned so far, and owns Fd instead.
    void Reset(int Fd = -1);

private:
    int FFd = -1;
};

/// Fd, a descriptor just opened, moved above the standard streams where it
/// took the place of a closed one, so that nothing of the program's own is
/// ever written as standard output or error; -1 with errno where Fd is -1 or
/// cannot be moved. The descriptor it returns is closed on exec.
int AboveStandardStreams(int Fd);

/// Writes all of Bytes to Fd, in as many writes as the descriptor needs, each
/// one retried after a signal. 0 on success; else the errno value of the write
/// that failed, or EIO for one that wrote nothing. On a descriptor that does
/// not block, EAGAIN where it cannot take the rest at once.
int WriteAll(int Fd, std::string_view Bytes);

/// Reads the file at Path, up to Limit bytes of it, into Text: one open, and
/// reads retried after a signal. 0 on success; else the errno value of the
/// open or read that failed. For the small files of the system's own (under
/// /proc and /run), read without the C++ streams, whose set-up every run
/// would pay for.
int ReadFileUpTo(const std::string& Path, std::size_t Limit, std::string& Text);

/// Reads what Fd holds now, up to Size bytes, without waiting for more, in one
/// read retried after a signal. 0 on success, with Got 0 at the end of the
/// stream; EAGAIN when nothing has come yet; else the errno value.
int ReadSome(int Fd, void* Buffer, std::size_t Size, std::size_t& Got);
