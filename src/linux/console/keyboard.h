// The keyboard of a Linux virtual terminal, behind the lock-key seam: the lock
// flags read with KDGKBLED and written with KDSKBLED.
#pragma once

#include "lock_keyboard.h"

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

/// The keyboard of one virtual terminal. A write touches only the flag of the
/// key it is about: the other locks, and the defaults the terminal returns to
/// on reset, stay as they are.
class TConsoleKeyboard final : public TLockKeyboard {
public:
    TConsoleKeyboard(TConsoleCalls& Calls, int Fd, bool bOwnsFd) : FCalls(Calls), FFd(Fd), FOwnsFd(bOwnsFd) {}
    TConsoleKeyboard(const TConsoleKeyboard&) = delete;
    TConsoleKeyboard& operator=(const TConsoleKeyboard&) = delete;
    ~TConsoleKeyboard() override;

    bool IsOn(TKeyType Key) override;
    void Put(TKeyType Key, bool bOn) override;

private:
    std::uint8_t Flags();

    TConsoleCalls& FCalls;
    int FFd;
    bool FOwnsFd;
};

/// The virtual terminal on standard input, else the controlling terminal when
/// it is one; nullptr when neither is.
std::unique_ptr<TLockKeyboard> OpenConsoleKeyboard(TConsoleCalls& Calls);
