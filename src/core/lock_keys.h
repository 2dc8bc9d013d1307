// Lock-key control as the front end sees it: the three lock keys, and the one
// operation that puts one of them into a wanted state. Each platform supplies
// the control for its own keyboard.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

/// The three lock keys.
enum TKeyType : std::uint8_t {
    ktCapsLock = 0,
    ktNumLock = 1,
    ktScrollLock = 2,
};

/// Key itself where it is one of the three, else Num Lock: any other value
/// stands for Num Lock, as Windows' own code for the key is chosen.
constexpr TKeyType KnownKey(TKeyType Key) { return Key == ktCapsLock || Key == ktScrollLock ? Key : ktNumLock; }

/// One value per lock key, in the order of TKeyType: each way's table from
/// the key to its own code for it.
template <class TValue> using TPerKey = std::array<TValue, 3>;

/// Table's value for Key, a value outside the three taken as Num Lock.
template <class TValue> constexpr TValue ForKey(const TPerKey<TValue>& Table, TKeyType Key)
{
    return Table[KnownKey(Key)];
}

/// Puts a lock key on or off on the keyboard of this run.
class TLockKeys {
public:
    virtual ~TLockKeys() = default;

    /// Puts the key KeyCode on (bOn true) or off. A platform that can tell
    /// that the key did not change raises an error of the Exception family.
    virtual void SetLedState(TKeyType KeyCode, bool bOn) = 0;
};

/// The lock-key control of this run's keyboard; each platform layer makes it,
/// and the entry point holds it, so that whatever it opens (a device, a
/// connection, a timer) is gone before the entry point returns.
std::unique_ptr<TLockKeys> MakeSystemLockKeys();
