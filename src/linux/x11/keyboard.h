// The keyboard of an X11 display, behind the lock-key seam. A lock key's state
// is the real modifier that the key carrying its keysym is bound to in the
// core modifier map, read from the core protocol where that is certain and
// from XKB where it is not; it is written by locking or unlocking that
// modifier through XKB, or, on a server without XKB, by striking the key
// through XTest with the server grabbed.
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
        const char* Request;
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
