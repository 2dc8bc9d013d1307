// Recording fakes of the platform seams, for the unit tests.
#pragma once

#include "keyboard.h"
#include "output_device.h"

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

/// A standard stream that keeps what reaches it. Text is encoded byte for byte
/// (code units above 255 become '?'), so tests compare plain strings.
class TFakeDevice final : public TOutputDevice {
public:
    TDeviceKind Kind = TDeviceKind::dkFileOrPipe;
    std::vector<int> WriteResults;  // the result of each write in turn; 0 once used up
    std::vector<std::string> Writes;  // every write attempted, failed ones too
    std::string Accepted;  // the bytes of the writes that succeeded
    int Opens = 0;

    TDeviceKind Open() override
    {
        ++Opens;
        return Kind;
    }
    std::u16string_view LineEnd() const override { return u"\r\n"; }
    std::string Encode(std::u16string_view Text) override
    {
        std::string Bytes;
        for (const char16_t C : Text)
            Bytes += C < 256 ? static_cast<char>(C) : '?';
        return Bytes;
    }
    int Write(std::string_view Bytes) override
    {
        Writes.emplace_back(Bytes);
        const std::size_t N = Writes.size() - 1;
        const int Result = N < WriteResults.size() ? WriteResults[N] : 0;
        if (Result == 0)
            Accepted += Bytes;
        return Result;
    }
};
