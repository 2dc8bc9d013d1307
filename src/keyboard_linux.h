// The keyboard on Linux: the X display that DISPLAY names, else the virtual
// terminal the program runs on. Which one is settled at the first keyboard
// call, not when the keyboard is handed over, so that an error on the way
// reaches the main block's handler and is reported like any other.
#pragma once

#include "keyboard.h"

#include <memory>
#include <string>

/// Where a keyboard can come from.
class TKeyboardSources {
public:
    virtual ~TKeyboardSources() = default;

    /// The value of DISPLAY; nullptr when it is not set.
    virtual const char* DisplayName() = 0;
    /// The keyboard of the X display Name; nullptr when it cannot be opened.
    virtual std::unique_ptr<TKeyboardApi> OpenX11(const std::string& Name) = 0;
    /// The keyboard of a virtual terminal; nullptr when there is none.
    virtual std::unique_ptr<TKeyboardApi> OpenConsole() = 0;
};

/// The keyboard chosen from Sources on first use; raises EKeyboardError when
/// none can be reached.
class TLinuxKeyboard final : public TKeyboardApi {
public:
    explicit TLinuxKeyboard(TKeyboardSources& Sources) : FSources(Sources) {}

    bool GetKeyboardState(TKeyboardState& KBState) override { return Connected().GetKeyboardState(KBState); }
    bool SetKeyboardState(const TKeyboardState& KBState) override { return Connected().SetKeyboardState(KBState); }
    unsigned MapVirtualKeyW(unsigned Code, unsigned MapType) override
    {
        return Connected().MapVirtualKeyW(Code, MapType);
    }
    void keybd_event(std::uint8_t Vk, std::uint8_t Scan, std::uint32_t Flags, std::uintptr_t ExtraInfo) override
    {
        Connected().keybd_event(Vk, Scan, Flags, ExtraInfo);
    }
    std::uint32_t Win32Platform() override { return Connected().Win32Platform(); }

private:
    TKeyboardApi& Connected();

    TKeyboardSources& FSources;
    std::unique_ptr<TKeyboardApi> FKeyboard;
};
