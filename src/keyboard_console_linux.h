// The keyboard of a Linux virtual terminal, behind the keyboard seam: the lock
// flags read with KDGKBLED and written with KDSKBLED.
#pragma once

#include "keyboard.h"

#include <cstdint>
#include <memory>
#include <optional>

/// The system calls the console keyboard makes.
class TConsoleCalls {
public:
    virtual ~TConsoleCalls() = default;

    /// Opens the controlling terminal, /dev/tty; -1 when there is none.
    virtual int OpenTty() = 0;
    /// KDGKBTYPE: whether Fd is a virtual terminal's keyboard.
    virtual bool IsVt(int Fd) = 0;
    /// KDGKBLED: the lock flags in bits 0-2, their defaults in bits 4-6.
    virtual bool GetKbLed(int Fd, std::uint8_t& Flags) = 0;
    /// KDSKBLED, with the same layout.
    virtual bool SetKbLed(int Fd, std::uint8_t Flags) = 0;
    virtual void Close(int Fd) = 0;
};

/// The real calls.
TConsoleCalls& SystemConsoleCalls();

/// The keyboard of one virtual terminal. Its flags can be written directly,
/// so it reports the platform that writes the state (Win32Platform 1).
class TConsoleKeyboard final : public TKeyboardApi {
public:
    TConsoleKeyboard(TConsoleCalls& Calls, int Fd, bool bOwnsFd) : FCalls(Calls), FFd(Fd), FOwnsFd(bOwnsFd) {}
    TConsoleKeyboard(const TConsoleKeyboard&) = delete;
    TConsoleKeyboard& operator=(const TConsoleKeyboard&) = delete;
    ~TConsoleKeyboard() override;

    bool GetKeyboardState(TKeyboardState& KBState) override;
    bool SetKeyboardState(const TKeyboardState& KBState) override;
    unsigned MapVirtualKeyW(unsigned Code, unsigned MapType) override;
    void keybd_event(std::uint8_t Vk, std::uint8_t Scan, std::uint32_t Flags, std::uintptr_t ExtraInfo) override;
    std::uint32_t Win32Platform() override;

private:
    TConsoleCalls& FCalls;
    int FFd;
    bool FOwnsFd;
    std::optional<TKeyboardState> FLastRead;
};

/// The virtual terminal on standard input, else the controlling terminal when
/// it is one; nullptr when neither is.
std::unique_ptr<TKeyboardApi> OpenConsoleKeyboard(TConsoleCalls& Calls);
