// The keyboard of a Linux virtual terminal, behind the lock-key seam: the lock
// flags read with KDGKBLED and written with KDSKBLED.
#pragma once

#include "console/calls.h"
#include "lock_keyboard.h"

#include <cstdint>
#include <memory>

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
