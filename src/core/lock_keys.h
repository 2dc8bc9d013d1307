// Lock-key control as the front end sees it: the three lock keys, and the one
// operation that puts one of them into a wanted state. Each platform supplies
// the control for its own keyboard.
#pragma once

#include <cstdint>

/// The three lock keys.
enum TKeyType : std::uint8_t {
    ktCapsLock = 0,
    ktNumLock = 1,
    ktScrollLock = 2,
};

/// Puts a lock key on or off on the keyboard of this run.
class TLockKeys {
public:
    virtual ~TLockKeys() = default;

    /// Puts the key KeyCode on (bOn true) or off. A platform that can tell
    /// that the key did not change raises an error of the Exception family.
    virtual void SetLedState(TKeyType KeyCode, bool bOn) = 0;
};

/// The lock-key control of this run's keyboard; each platform layer makes it.
TLockKeys& SystemLockKeys();
