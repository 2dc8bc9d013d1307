// The keyboard of an X11 display, behind the lock-key seam. A lock key's state
// is read from XKB and written by locking or unlocking its modifier where the
// keymap names that modifier; where it does not, the key is struck through
// XTest instead.
#pragma once

#include "lock_keyboard.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

/// A virtual modifier of the XKB keymap: its name (empty when it has none)
/// and the real modifiers it stands for.
struct TVirtualModifier {
    std::string Name;
    unsigned RealMods = 0;
};

using TVirtualModifiers = std::array<TVirtualModifier, 16>;

/// The requests the X11 keyboard makes on one open display; each stands for
/// one Xlib call or a small group of them. The destructor closes the display,
/// which first waits until the server has handled every request sent.
class TXDisplay {
public:
    virtual ~TXDisplay() = default;

    /// Whether the server has XKB and the connection uses it.
    virtual bool QueryXkb() = 0;
    /// Whether the server has XTest.
    virtual bool QueryXTest() = 0;
    /// The keymap's virtual modifiers, by name (XKB only).
    virtual TVirtualModifiers VirtualModifiers() = 0;
    /// The first key that carries Keysym, or 0 when none does.
    virtual unsigned KeysymToKeycode(unsigned long Keysym) = 0;
    /// The real modifiers that Keycode is bound to in the core modifier map.
    virtual unsigned ModifiersOfKeycode(unsigned Keycode) = 0;
    /// The locked modifiers (XKB only).
    virtual unsigned LockedModifiers() = 0;
    /// The modifiers in effect as the core protocol reports them.
    virtual unsigned CoreModifiers() = 0;
    /// Locks the modifiers in Affect that are in Values and unlocks the others (XKB only).
    virtual void LockModifiers(unsigned Affect, unsigned Values) = 0;
    /// Sends a synthesized press or release of Keycode (XTest only).
    virtual void FakeKeyEvent(unsigned Keycode, bool bPress) = 0;
    /// Sends the requests queued so far, without waiting for the server.
    virtual void Flush() = 0;
};

/// Opens the X display Name; nullptr when it cannot be opened.
std::unique_ptr<TXDisplay> OpenXDisplay(const std::string& Name);

/// The keyboard of one X display. Which way a key is changed is settled when
/// it is made: the lock is written where XKB knows the NumLock modifier by
/// name, the key is struck through XTest where it does not.
class TX11Keyboard final : public TLockKeyboard {
public:
    TX11Keyboard(std::unique_ptr<TXDisplay> Display, std::string DisplayName);

    bool IsOn(TKeyType Key) override;
    void Put(TKeyType Key, bool bOn) override;

private:
    /// What the keyboard knows of one lock key.
    struct TLockKey {
        unsigned long Keysym;
        unsigned Mask = 0;  // the real modifiers that hold the lock; 0 when unknown
        std::optional<unsigned> Keycode;  // looked up on first need
    };

    unsigned KeycodeOf(TLockKey& Key);
    TLockKey& KeyOf(TKeyType Key);

    std::unique_ptr<TXDisplay> FDisplay;
    std::string FDisplayName;
    bool FWritesState = false;
    std::array<TLockKey, 3> FKeys;
};

/// The keyboard of the X display Name; raises EKeyboardError when it cannot
/// be opened.
std::unique_ptr<TLockKeyboard> OpenX11Keyboard(const std::string& Name);
