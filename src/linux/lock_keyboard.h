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

    /// Makes the keyboard's state known, so that IsOn tells it truly, and
    /// strikes Key once where nothing else can make it known: a Wayland
    /// compositor that does not tell a keyboard of the program's own its state
    /// tells it the state a stroke leaves. A keyboard that can read its state
    /// does nothing here. Called once, before the first IsOn.
    virtual void LearnStateStrikingIfNeeded(TKeyType /*Key*/) {}
    /// Whether Key is on now: a read, which never strikes a key.
    virtual bool IsOn(TKeyType Key) = 0;
    /// Whether Key is in the state bOn now, read as IsOn reads. A keyboard
    /// whose lock is several modifiers is in neither state while only some
    /// of them are locked, so that both words switch it.
    virtual bool IsIn(TKeyType Key, bool bOn) { return IsOn(Key) == bOn; }
    /// Puts Key on (bOn true) or off. The request may still be on its way when
    /// Put returns (an X server's answer is waited for with the next read);
    /// reading the key again shows its outcome, and raises its failure.
    virtual void Put(TKeyType Key, bool bOn) = 0;
    /// Puts Key in the state bOn where it is not, and tells whether it is in
    /// it afterwards, as read back: IsIn, then Put and IsIn again where the
    /// key differed. A keyboard that can send the change with its first read
    /// (a lock set to the state it has changes nothing) does both at once.
    virtual bool Reach(TKeyType Key, bool bOn)
    {
        if (IsIn(Key, bOn))
            return true;
        Put(Key, bOn);
        return IsIn(Key, bOn);
    }
};

/// The key's name as messages give it.
constexpr std::u16string_view LockKeyName(TKeyType Key)
{
    constexpr TPerKey<std::u16string_view> Names = {u"Caps Lock", u"Num Lock", u"Scroll Lock"};
    return ForKey(Names, Key);
}
