// The seam between lock-key control on Linux and each way of reaching a
// keyboard (a Wayland compositor, an X display, a virtual terminal): a lock key
// is on or off, and can be put on or off.
#pragma once

#include "lock_keys.h"

#include <string_view>

/// A keyboard whose lock keys can be read and switched. Every failure, a
/// refused request or a lost connection alike, is raised as EKeyboardError
/// with a message that says what failed.
class TLockKeyboard {
public:
    virtual ~TLockKeyboard() = default;

    /// Whether Key is on now.
    virtual bool IsOn(TKeyType Key) = 0;
    /// Puts Key on (bOn true) or off. The request may still be on its way when
    /// Put returns (an X server's answer is waited for with the next read);
    /// reading the key again shows its outcome, and raises its failure.
    virtual void Put(TKeyType Key, bool bOn) = 0;
};

/// The key's name as messages give it.
constexpr std::u16string_view LockKeyName(TKeyType Key)
{
    switch (Key) {
    case ktCapsLock: return u"Caps Lock";
    case ktScrollLock: return u"Scroll Lock";
    case ktNumLock: break;
    }
    return u"Num Lock";
}
