// Lock-key control: puts Caps Lock, Num Lock or Scroll Lock into a wanted
// state.
#pragma once

#include "keyboard.h"

#include <cstdint>

/// The three lock keys.
enum TKeyType : std::uint8_t {
    ktCapsLock = 0,
    ktNumLock = 1,
    ktScrollLock = 2,
};

/// Puts the key KeyCode on (bOn true) or off through Keyboard. Reports
/// nothing: the caller is not told whether the key changed.
void SetLedState(TKeyboardApi& Keyboard, TKeyType KeyCode, bool bOn);
