// Recording fakes of the platform seams, for the unit tests.
#pragma once

#include "lock_keys.h"
#include "output_device.h"

#include <functional>
#include <string>
#include <vector>

/// Lock-key control that records each call as one readable line, such as
/// "SetLedState(1,true)".
class TFakeLockKeys final : public TLockKeys {
public:
    std::function<void()> OnSetLedState;  // may throw, to provoke errors
    std::vector<std::string> Calls;

    void SetLedState(TKeyType KeyCode, bool bOn) override
    {
        Calls.push_back("SetLedState(" + std::to_string(KeyCode) + (bOn ? ",true)" : ",false)"));
        if (OnSetLedState)
            OnSetLedState();
    }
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
