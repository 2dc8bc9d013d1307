// The keyboard of an X11 display, behind the lock-key seam: how the X11 way
// works, told once here for its maintainers.
//
// Opening (x11/open_display.*). The X libraries are loaded first (dlopen,
// x11/xcb_library.*: libxcb, libxcb-xkb and libXau; one that cannot be loaded
// is an error line naming it). Then one bound of XAnswerSeconds (5 s,
// x11/deadline.*) starts and covers every later step: DISPLAY read as libxcb
// reads it (x11/display_name.*), the authority file (x11/authority.*, at most
// 1 MiB), the host name's lookup and connect() (x11/socket.*), the connection
// setup and every reply. A step that runs out before the server is reached
// names itself in the error line; after that, the server "did not answer
// within 5 s". libxcb's own waits are cut short by the timer's signal, whose
// handling the bound takes over for its life, whatever the parent left it as.
// libxcb writes a refusing server's reason only to standard error, so that
// stays closed while libxcb sets the connection up, and a refused setup is
// made once more on a socket of the program's own (x11/refusal.*) to put the
// reason in the error line.
//
// Reading, in one round trip after the setup: GetKeyboardMapping,
// GetModifierMapping, QueryPointer (the core state), QueryKeymap (the keys
// down) and QueryExtension XKEYBOARD. A lock key is the key with its keysym at
// the first level, and its state is that of the real modifiers the key is
// bound to in the core modifier map (no such key, or no modifier, is an
// error). The core state answers, unless a key bound to those modifiers is
// held down: they are then in effect without being locked, and where the
// server has XKB one more round trip reads XKB's locked state
// (XkbUseExtension, XkbGetState).
//
// Switching, only where the state differs. With XKB: XkbUseExtension where it
// has not been sent yet, XkbLatchLockState on those modifiers alone and
// XkbGetState to read them back, in one round trip; the lock's outcome is
// checked with that reply. On a server without XKB, or where the server
// refuses the client's XKB version (told by the round trip that first sends
// XkbUseExtension), the key is struck through XTest instead: GrabServer,
// QueryPointer and QueryExtension XTEST in one round trip, the grab held to
// the end of the run so that runs started together take turns; where the
// state read under the grab still differs, the press and the release in one
// write, and QueryPointer to read them back. libxcb-xtest is loaded when that
// XTEST query is made, behind the grab, whether or not a stroke follows; where
// one is needed, a server without XTest or a libxcb-xtest that cannot be
// loaded is the run's error.
//
// The requests go through TXConnection (x11/connection.h: over libxcb in
// x11/xcb_requests.cpp, faked in keyboard_test.cpp), and x11/error.* words
// their failures.
#pragma once

#include "lock_keyboard.h"
#include "x11/connection.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

/// The keyboard of one X display. What it knows of the keymap and the state
/// comes in one round trip when it is made.
class TX11Keyboard final : public TLockKeyboard {
public:
    TX11Keyboard(std::unique_ptr<TXConnection> Connection, std::string DisplayName);

    bool IsOn(TKeyType Key) override;
    void Put(TKeyType Key, bool bOn) override;

private:
    /// What the keyboard knows of one lock key.
    struct TLockKey {
        unsigned Keycode = 0;  // the key with the lock's keysym at its first level; 0 when there is none
        unsigned Mask = 0;  // the real modifiers that key is bound to; 0 when none
        bool bHeld = false;  // a key bound to one of those modifiers was down
    };

    /// A request without a reply, sent by Put and checked at the next read.
    struct TSent {
        TXVoidCookie Cookie;
        const char* Request = nullptr;
    };

    /// Where the next read of the state comes from.
    enum class TRead {
        rdFirst,  // the core state of the first round trip, unless a key held down makes it uncertain
        rdXkb,  // XkbGetState: the locked modifiers
        rdCore,  // QueryPointer: the modifiers in effect
    };

    TLockKey KeyOf(TKeyType Key) const;
    void AskXkbVersion();
    bool UseXkb();
    unsigned ReadState();
    void Strike(const TLockKey& Lock, TKeyType Key, bool bOn);
    template <class T> T Take(const TXReply<T>& Reply, const char* Request) const;

    std::unique_ptr<TXConnection> FConnection;
    std::string FDisplayName;
    TPerKey<TLockKey> FKeys{};
    unsigned FCoreMods = 0;  // the modifiers in effect at the first round trip
    bool FXkb = false;  // the server has XKB, and takes this client's version as far as known
    std::optional<TXkbUseExtensionCookie> FXkbUse;  // XkbUseExtension sent, its answer not yet read
    bool FXkbTaken = false;  // XkbUseExtension answered yes
    TRead FRead = TRead::rdFirst;
    std::optional<TXkbGetStateCookie> FStateRead;  // XKB's state read already on its way
    std::vector<TSent> FSent;
};

/// The keyboard of the X display Name; raises EKeyboardError when it cannot
/// be reached or its keymap cannot be read.
std::unique_ptr<TLockKeyboard> OpenX11Keyboard(const std::string& Name);
