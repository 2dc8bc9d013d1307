// Lock-key control on Linux: the keyboard of the Wayland session, else of the
// X display that DISPLAY names, else of the virtual terminal the program runs
// on, switched only where it differs and read back afterwards. Which keyboard
// is settled at the first switch, not when the control is handed over, so
// that an error on the way reaches the main block's handler and is reported
// like any other.
#pragma once

#include "lock_keyboard.h"
#include "lock_keys.h"

#include <memory>
#include <string>

/// Where a keyboard can come from.
class TKeyboardSources {
public:
    virtual ~TKeyboardSources() = default;

    /// Whether this is a Wayland session, whose compositor's state is the
    /// one that counts even where DISPLAY names its X server.
    virtual bool SessionIsWayland() = 0;
    /// The Wayland session's keyboard; raises EKeyboardError saying why when
    /// it cannot be reached.
    virtual std::unique_ptr<TLockKeyboard> OpenWayland() = 0;

    /// The value of DISPLAY; nullptr when it is not set.
    virtual const char* DisplayName() = 0;
    /// The keyboard of the X display Name; raises EKeyboardError saying why
    /// when it cannot be reached.
    virtual std::unique_ptr<TLockKeyboard> OpenX11(const std::string& Name) = 0;
    /// The keyboard of a virtual terminal; nullptr when there is none.
    virtual std::unique_ptr<TLockKeyboard> OpenConsole() = 0;
};

/// The front end's lock-key control over the keyboard chosen from Sources.
/// Raises EKeyboardError when no keyboard can be reached, when the switch is
/// refused, and when the key is not in the wanted state afterwards.
class TLinuxLockKeys final : public TLockKeys {
public:
    explicit TLinuxLockKeys(TKeyboardSources& Sources) : FSources(Sources) {}

    void SetLedState(TKeyType KeyCode, bool bOn) override;

private:
    TLockKeyboard& Connected();

    TKeyboardSources& FSources;
    std::unique_ptr<TLockKeyboard> FKeyboard;
    bool FLearned = false;
};
