// The keyboard of an X11 display, behind the lock-key seam. A lock key's state
// is read from XKB and written by locking or unlocking its modifier where the
// keymap names that modifier; where it does not, the key is struck through
// XTest instead, with the server grabbed from the first read to the last.
#pragma once

#include "lock_keyboard.h"
#include "x_connection.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

/// The keyboard of one X display. Which way a key is changed is settled when
/// it is made: the lock is written where XKB knows the NumLock modifier by
/// name, the key is struck where it does not.
class TX11Keyboard final : public TLockKeyboard {
public:
    TX11Keyboard(std::unique_ptr<TXConnection> Connection, std::string DisplayName);

    bool IsOn(TKeyType Key) override;
    void Put(TKeyType Key, bool bOn) override;

private:
    /// What the keyboard knows of one lock key.
    struct TLockKey {
        unsigned Mask = 0;  // the real modifiers that hold the lock; 0 when none does
        unsigned Keycode = 0;  // the key to strike, on the stroke path; 0 when there is none
    };

    /// A request without a reply, sent by Put and checked at the next read.
    struct TSent {
        TXCookie Cookie;
        const char* Request;
    };

    bool LearnXkbNames(TXCookie XkbQuery, TXCookie NumLockAtom, TXCookie ScrollLockAtom);
    void LearnCoreMaps();
    const TLockKey& KeyOf(TKeyType Key) const;
    template <class T> T Take(const TXReply<T>& Reply, const char* Request) const;

    std::unique_ptr<TXConnection> FConnection;
    std::string FDisplayName;
    bool FWritesState = false;
    std::array<TLockKey, 3> FKeys{};
    std::optional<TXCookie> FStateRead;  // a read of the state already on its way
    std::optional<TXCookie> FXTestQuery;
    std::vector<TSent> FSent;
};

/// The keyboard of the X display Name; raises EKeyboardError when it cannot
/// be reached or its keymap cannot be read.
std::unique_ptr<TLockKeyboard> OpenX11Keyboard(const std::string& Name);
