// The seam between the console keyboard and the kernel: the keyboard ioctls
// of a virtual terminal, and opening the controlling terminal.
#pragma once

#include <cstdint>
#include <memory>

/// The system calls the console keyboard makes. Each that can fail returns 0
/// on success and the errno value otherwise.
class TConsoleCalls {
public:
    virtual ~TConsoleCalls() = default;

    /// Opens the controlling terminal, /dev/tty, above the standard streams;
    /// -1 when there is none.
    virtual int OpenTty() = 0;
    /// KDGKBTYPE: whether Fd is a virtual terminal's keyboard.
    virtual bool IsVt(int Fd) = 0;
    /// KDGKBLED: the lock flags in bits 0-2, their defaults in bits 4-6.
    virtual int GetKbLed(int Fd, std::uint8_t& Flags) = 0;
    /// KDSKBLED, with the same layout.
    virtual int SetKbLed(int Fd, std::uint8_t Flags) = 0;
    virtual void Close(int Fd) = 0;
};

/// The real calls.
std::unique_ptr<TConsoleCalls> MakeSystemConsoleCalls();
