// The seam between lock-key control on Windows and user32: the keyboard
// functions it calls, under their own names, and the platform identifier that
// chooses how a key is changed.
#pragma once

#include <array>
#include <cstdint>

/// One byte per virtual-key code: bit 0 set while a toggle key is on, bit 7
/// while the key is held down.
using TKeyboardState = std::array<std::uint8_t, 256>;

/// The keyboard as the platform offers it.
class TKeyboardApi {
public:
    virtual ~TKeyboardApi() = default;

    virtual bool GetKeyboardState(TKeyboardState& KBState) = 0;
    virtual bool SetKeyboardState(const TKeyboardState& KBState) = 0;
    virtual unsigned MapVirtualKeyW(unsigned Code, unsigned MapType) = 0;
    virtual void keybd_event(std::uint8_t Vk, std::uint8_t Scan, std::uint32_t Flags, std::uintptr_t ExtraInfo) = 0;
    /// The platform identifier the version query reported at start-up; 2
    /// means the key is changed by a synthesized stroke.
    virtual std::uint32_t Win32Platform() = 0;
};
