// Lock-key control on Windows: a lock key put into its wanted state through
// user32's keyboard functions, by a synthesized stroke on the NT family and
// by writing the key-state table elsewhere.
#pragma once

#include "lock_keys.h"
#include "user32.h"

#include <memory>
#include <utility>

/// Puts the key KeyCode on (bOn true) or off through Keyboard. Reports
/// nothing: the caller is not told whether the key changed.
void SetLedState(TKeyboardApi& Keyboard, TKeyType KeyCode, bool bOn);

/// The front end's lock-key control over user32's functions, which it holds.
class TUser32LockKeys final : public TLockKeys {
public:
    explicit TUser32LockKeys(std::unique_ptr<TKeyboardApi> Keyboard) : FKeyboard(std::move(Keyboard)) {}

    void SetLedState(TKeyType KeyCode, bool bOn) override { ::SetLedState(*FKeyboard, KeyCode, bOn); }

private:
    std::unique_ptr<TKeyboardApi> FKeyboard;
};
