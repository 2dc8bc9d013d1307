// A recording fake of user32's keyboard functions, for the unit tests.
#pragma once

#include "user32.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

/// A keyboard whose state the test sets, recording every call in order as
/// one readable line each.
class TFakeKeyboard final : public TKeyboardApi {
public:
    TKeyboardState State{};
    std::uint32_t PlatformId = 2;
    unsigned ScanCodeBase = 0x45;  // the scan code handed out is this plus the lookup's number
    std::function<void()> OnGetKeyboardState;  // may throw, to provoke errors
    std::vector<std::string> Calls;
    TKeyboardState Written{};

    bool GetKeyboardState(TKeyboardState& KBState) override
    {
        Calls.emplace_back("GetKeyboardState");
        if (OnGetKeyboardState)
            OnGetKeyboardState();
        KBState = State;
        return true;
    }
    bool SetKeyboardState(const TKeyboardState& KBState) override
    {
        Calls.emplace_back("SetKeyboardState");
        Written = KBState;
        return true;
    }
    unsigned MapVirtualKeyW(unsigned Code, unsigned MapType) override
    {
        Calls.push_back("MapVirtualKeyW(" + std::to_string(Code) + "," + std::to_string(MapType) + ")");
        return ScanCodeBase + FLookups++;
    }
    void keybd_event(std::uint8_t Vk, std::uint8_t Scan, std::uint32_t Flags, std::uintptr_t ExtraInfo) override
    {
        Calls.push_back("keybd_event(" + std::to_string(Vk) + "," + std::to_string(Scan) + "," + std::to_string(Flags) +
                        "," + std::to_string(ExtraInfo) + ")");
    }
    std::uint32_t Win32Platform() override { return PlatformId; }

private:
    unsigned FLookups = 0;
};
