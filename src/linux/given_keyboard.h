// Keyboard sources for the unit tests that hand the Linux lock-key control one
// given keyboard, as if it were the virtual terminal's.
#pragma once

#include "lock_keys_linux.h"

#include <memory>
#include <string>
#include <utility>

class TGivenKeyboard final : public TKeyboardSources {
public:
    explicit TGivenKeyboard(std::unique_ptr<TLockKeyboard> Keyboard) : FKeyboard(std::move(Keyboard)) {}

    bool SessionIsWayland() override { return false; }
    std::unique_ptr<TLockKeyboard> OpenWayland() override { return nullptr; }
    const char* DisplayName() override { return nullptr; }
    std::unique_ptr<TLockKeyboard> OpenX11(const std::string& /*Name*/) override { return nullptr; }
    std::unique_ptr<TLockKeyboard> OpenConsole() override { return std::move(FKeyboard); }

private:
    std::unique_ptr<TLockKeyboard> FKeyboard;
};
