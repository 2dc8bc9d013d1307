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
// down), InternAtom of the names "NumLock" and "ScrollLock" (only where the
// server has them) and QueryExtension XKEYBOARD. A lock key is each key with
// its keysym at the first level; in the core protocol its modifiers are the
// real modifiers those keys are bound to in the core modifier map.
//
// Where the server has XKB, a second round trip settles the keyboard:
// XkbUseExtension, XkbGetNames of the virtual modifiers' names, XkbGetMap of
// their real modifiers, and XkbGetState. A lock's modifiers are then those the
// server computes for the virtual modifier of the lock's name (NumLock,
// ScrollLock), from every key that carries it: a second Num_Lock key on the
// Lock modifier makes Num Lock Mod2 and Lock together, as pressing either key
// does, and a keymap with the name but no Num_Lock key still has the modifier.
// A keymap without the name, and Caps Lock, keep the lock keys' core
// modifiers. XKB's locked modifiers (lockedMods) alone say whether the lock is
// on (all its modifiers locked) or off (none of them; where only some are, it
// is neither, and either word switches it): the core state also shows a
// modifier that a key holds down or a latch gives, and hides one that the
// InternalMods control keeps to the server.
//
// Switching: XkbLatchLockState on the lock's modifiers alone, and XkbGetState
// to read them back; the lock's outcome is checked with that reply. A lock set
// to the state it already has changes nothing, so the lock needs no read of
// its own first, and goes out with XKB's round trip: XkbGetState, the lock on
// the modifiers the core maps give the lock keys, and XkbGetState again, after
// the names and the map. Where the server's modifiers for the lock turn out to
// be those, that was the switch, or nothing where the lock was already in the
// state asked for. Where they are not (a keymap that gives the virtual
// modifier to other keys than the lock keys, rare), a third round trip puts
// each modifier guessed wrong back as the first read found it, locks the right
// ones and reads them back; a keymap whose lock keys have no modifier in the
// core maps sends no guess, and switches in that third round trip alone.
//
// Why no fewer round trips give an exact answer: no XKB request can be sent
// before QueryExtension's reply gives the extension's opcode, so the lock's
// modifiers and XKB's state cost a second round trip; the names, the virtual
// modifiers and the state do not depend on each other, so they share it, and
// the atoms they are matched against come with the first. The server handles
// a client's requests in order, so the state read after the lock in the same
// round trip is its outcome. Already in the state asked for, and a switch,
// are thus the setup and two round trips.
//
// On a server without XKB, or where the server refuses the client's XKB
// version (XkbUseExtension's reply in the second round trip), the core maps
// and state are all there is: the first round trip's state answers, but a key
// of the lock's modifiers held down (which puts them in effect without a lock)
// and lock keys bound to different modifiers are each an error line, since
// nothing tells the lock then. The key is struck through XTest: GrabServer,
// QueryPointer and QueryExtension XTEST in one round trip, the grab held to
// the end of the run so that runs started together take turns; where the state
// read under the grab still differs, the press and the release in one write,
// and QueryPointer to read them back. libxcb-xtest is loaded when that XTEST
// query is made, behind the grab, whether or not a stroke follows; where one
// is needed, a server without XTest or a libxcb-xtest that cannot be loaded is
// the run's error.
//
// The requests go through TXConnection (x11/connection.h: over libxcb in
// x11/xcb_requests.cpp, faked in keyboard_test.cpp), and x11/error.* words
// their failures.
#pragma once

#include "lock_keyboard.h"
#include "x11/connection.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

/// The keyboard of one X display. What the core protocol tells of the keymap
/// and the state comes in one round trip when it is made; XKB's in one more,
/// at the first read or switch.
class TX11Keyboard final : public TLockKeyboard {
public:
    TX11Keyboard(std::unique_ptr<TXConnection> Connection, std::string DisplayName);

    bool IsOn(TKeyType Key) override;
    bool IsIn(TKeyType Key, bool bOn) override;
    void Put(TKeyType Key, bool bOn) override;
    /// Where XKB's round trip is still to come, sends the lock with it; else
    /// as any keyboard does.
    bool Reach(TKeyType Key, bool bOn) override;

private:
    /// What the keyboard knows of one lock key.
    struct TLockKey {
        unsigned Keycode = 0;  // the key to strike: with the lock's keysym at its first level; 0 when there is none
        unsigned Mask = 0;  // the lock's real modifiers; 0 when none
        bool bAmbiguous = false;  // in the core maps, keys with the keysym bound to different modifiers
        bool bHeld = false;  // in the core state, a key bound to one of those modifiers was down
        std::uint32_t Name = 0;  // the atom of the lock's virtual modifier name; 0 when it has none
    };

    /// A request without a reply, sent by Put and checked at the next read.
    struct TSent {
        TXVoidCookie Cookie;
        const char* Request = nullptr;
    };

    /// XKB's first requests of its round trip: the version, and the
    /// virtual modifiers' names and real modifiers.
    struct TXkbSetupCookies {
        TXkbUseExtensionCookie Use;
        TXkbGetNamesCookie Names;
        TXkbGetMapCookie Map;
    };

    void Settle();
    TXkbSetupCookies AskXkbSetup();
    bool TakeXkbSetup(const TXkbSetupCookies& Setup);
    void TakeVirtualMods(const TXkbVirtualModNames& Names, const TXkbVirtualMods& Mods);
    bool SettleLocking(TKeyType Key, bool bOn, unsigned Guess);
    TLockKey KeyOf(TKeyType Key) const;
    unsigned ReadState();
    unsigned LockedOf(TKeyType Key, unsigned& Mask);
    void Strike(const TLockKey& Lock, TKeyType Key, bool bOn);
    template <class T> T Take(TXReply<T> Reply, const char* Request) const;

    std::unique_ptr<TXConnection> FConnection;
    std::string FDisplayName;
    TPerKey<TLockKey> FKeys{};
    unsigned FCoreMods = 0;  // the modifiers in effect at the first round trip
    bool FXkb = false;  // the server has XKB, and takes this client's version as far as known
    bool FSettled = false;  // XKB's round trip made, where there is XKB
    bool FFirstStateUsed = false;  // without XKB, the first round trip's state has answered once
    std::optional<TXkbGetStateCookie> FStateRead;  // XKB's state read already on its way
    std::vector<TSent> FSent;
};

/// The keyboard of the X display Name; raises EKeyboardError when it cannot
/// be reached or its keymap cannot be read.
std::unique_ptr<TLockKeyboard> OpenX11Keyboard(const std::string& Name);
