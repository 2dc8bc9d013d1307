// The unit tests' session bus: a mutter whose RemoteDesktop answers as the
// test says, on a clock of the test's own, each call recorded in order.
#pragma once

#include "mutter/remote_desktop_calls.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

/// A session bus with mutter's RemoteDesktop behind it. A keysym pressed
/// toggles its lock, as mutter's keymap does; the property shows the change
/// after ReadsBeforeChange reads, and a PropertiesChanged is sent with it
/// where bSignals. Calls are recorded as "OpenUserBus", "CreateSession",
/// "Watch(/s/1)", "Read(/s/1,NumLockState)", "Start(/s/1)",
/// "Keysym(/s/1,0xff7f,pressed)", "WaitForSignal", "Stop(/s/1)", "Close".
class TFakeRemoteDesktop final : public TRemoteDesktopCalls {
public:
    bool NumLock = false;
    bool CapsLock = false;
    int ReadsBeforeChange = 0;  // reads that still show the old value after a stroke
    bool bSignals = true;
    bool bIgnoresKeysyms = false;  // takes every keysym and changes nothing
    /// The failure each call (by the name it is recorded under, without its
    /// arguments) gives instead of its answer, every time it is made. A
    /// bfTimedOut leaves the clock at the call's deadline, as a reply that
    /// never came would.
    std::map<std::string, TBusResult> Fails;
    std::size_t FailAfter = 0;  // Fails holds only once this many calls are recorded
    std::vector<std::string> Calls;
    TDeadline Clock{};  // Now; each call takes Step
    std::chrono::milliseconds Step{5};

    TBusResult OpenUserBus() override { return Answer("OpenUserBus", {}, Clock); }
    TBusResult CreateSession(TDeadline Deadline, std::string& Session) override
    {
        TBusResult Result = Answer("CreateSession", {}, Deadline);
        if (Result)
            Session = SessionPath;
        return Result;
    }
    TBusResult WatchProperties(const std::string& Session, TDeadline Deadline) override
    {
        return Answer("Watch", "(" + Session + ")", Deadline);
    }
    TBusResult ReadBoolean(const std::string& Session, const char* Property, TDeadline Deadline, bool& bValue) override
    {
        TBusResult Result = Answer("Read", "(" + Session + "," + Property + ")", Deadline);
        if (!Result)
            return Result;
        if (FLag > 0)
            --FLag;
        const std::string Name = Property;
        const bool bNum = Name == "NumLockState";
        if (!bNum && Name != "CapsLockState")
            return TBusResult{bfErrorReply, 0, "org.freedesktop.DBus.Error.InvalidArgs", "No such property"};
        const bool bNow = bNum ? NumLock : CapsLock;
        bValue = FLag > 0 && FChanged == Name ? !bNow : bNow;
        return Result;
    }
    TBusResult Start(const std::string& Session, TDeadline Deadline) override
    {
        TBusResult Result = Answer("Start", "(" + Session + ")", Deadline);
        if (Result)
            FStarted = true;
        return Result;
    }
    TBusResult NotifyKeysym(const std::string& Session, std::uint32_t Keysym, bool bPressed,
                            TDeadline Deadline) override
    {
        char Code[16];
        std::snprintf(Code, sizeof Code, "0x%x", static_cast<unsigned>(Keysym));
        TBusResult Result =
            Answer("Keysym", "(" + Session + "," + Code + "," + (bPressed ? "pressed" : "released") + ")", Deadline);
        // mutter drops the keysyms of a session that has not started.
        if (!Result || !bPressed || !FStarted || bIgnoresKeysyms)
            return Result;
        if (Keysym == 0xff7f) {
            NumLock = !NumLock;
            FChanged = "NumLockState";
        } else if (Keysym == 0xffe5) {
            CapsLock = !CapsLock;
            FChanged = "CapsLockState";
        } else {
            return Result;
        }
        FLag = ReadsBeforeChange + 1;
        FPendingSignal = bSignals;
        return Result;
    }
    TBusResult WaitForSignal(TDeadline Until) override
    {
        TBusResult Result = Answer("WaitForSignal", {}, Until);
        if (!Result)
            return Result;
        // The signal comes with the change itself: the next read shows it.
        if (FPendingSignal && FLag > 0) {
            FPendingSignal = false;
            FLag = 1;
            return Result;
        }
        Clock = std::max(Clock, Until);
        return TBusResult{bfTimedOut, 0, {}, {}};
    }
    void Stop(const std::string& Session) override { Calls.push_back("Stop(" + Session + ")"); }
    void Close() override { Calls.emplace_back("Close"); }
    TDeadline Now() override { return Clock; }

    static constexpr const char* SessionPath = "/s/1";

private:
    TBusResult Answer(const std::string& Name, const std::string& Arguments, TDeadline Deadline)
    {
        Calls.push_back(Name + Arguments);
        Clock += Step;
        const auto Failure = Fails.find(Name);
        if (Failure == Fails.end() || Calls.size() <= FailAfter)
            return {};
        if (Failure->second.Failure == bfTimedOut)
            Clock = std::max(Clock, Deadline);
        return Failure->second;
    }

    bool FStarted = false;
    int FLag = 0;  // reads, this one included, before the last stroke's change shows
    std::string FChanged;  // the property the last stroke changed
    bool FPendingSignal = false;
};
