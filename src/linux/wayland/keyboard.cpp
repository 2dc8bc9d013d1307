// The Wayland keyboard's policy: when the device is taken, when a stroke makes
// the state sure, which compositors are believed, and the waits on the device.
#include "wayland/keyboard.h"

#include "keyboard_error.h"
#include "system_error.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>
#include <utility>

void TWaylandKeyboard::LearnStateStrikingIfNeeded(TKeyType Key)
{
    if (FKnown)
        return;
    FWritesItsState = WritesItsState(FConnection->Globals());
    // A stroke can lose the other locks only where the compositor may give
    // this keyboard's to the seat; opening every other keyboard costs each
    // run tens of milliseconds where the kernel is slow to open them.
    if (std::uint8_t Lit = 0; !FWritesItsState && FInput.OtherKeyboardsLights(Lit) > 0)
        FLitElsewhere = Lit;
    FDevice.Make();
    FDevice.SetLightsOn();
    FDevice.Drain();
    WaitTaken();
    if (FDevice.Lights() != AllLockLights)
        RoundTrip();
    // Silence, or every light off from a compositor that may write that to
    // any new keyboard: the state after a stroke is the compositor's own.
    if (FDevice.Lights() == AllLockLights || (FDevice.Lights() == 0 && !FWritesItsState)) {
        const std::uint8_t Before = FDevice.Lights();
        FDevice.Strike(Key);
        if (!WaitFor([this, Before] { return FDevice.Lights() != Before; })) {
            throw EKeyboardError(u"The Wayland compositor did not answer a stroke of " +
                                 std::u16string(LockKeyName(Key)) +
                                 u" on the keyboard Brimsel made through /dev/uinput " + WithinCompositorBound());
        }
        RoundTrip();
        KeepOtherLocks(Key);
    }
    FKnown = true;
    SetConsoleLights();
}

bool TWaylandKeyboard::IsOn(TKeyType Key)
{
    if (!FKnown)
        throw EKeyboardError(u"The state of the Wayland compositor's lock keys was read before it was learned");
    FDevice.Drain();
    return FDevice.IsLit(Key);
}

void TWaylandKeyboard::Put(TKeyType Key, bool bOn)
{
    if (!FKnown)
        throw EKeyboardError(u"A lock key of the Wayland compositor was switched before its state was learned");
    FDevice.Drain();
    if (FDevice.IsLit(Key) == bOn)
        return;
    FDevice.Strike(Key);
    // No answer in time leaves the light as it was, which the read that
    // follows reports.
    if (WaitFor([this, Key, bOn] { return FDevice.IsLit(Key) == bOn; }))
        RoundTrip();
    KeepOtherLocks(Key);
    SetConsoleLights();
}

void TWaylandKeyboard::KeepOtherLocks(TKeyType Struck)
{
    for (const TKeyType Other : {ktCapsLock, ktNumLock, ktScrollLock}) {
        if (Other == Struck || (FLitElsewhere & LightOf(Other)) == 0 || FDevice.IsLit(Other))
            continue;
        FDevice.Strike(Other);
        // Unanswered, the lock is left out: the switch asked for stands.
        if (WaitFor([this, Other] { return FDevice.IsLit(Other); }))
            RoundTrip();
    }
}

void TWaylandKeyboard::WaitTaken()
{
    for (;;) {
        const auto Left = std::chrono::ceil<std::chrono::milliseconds>(FRunDeadline - FInput.Now());
        if (Left.count() <= 0 ||
            !WaitFor([this] { return FDevice.Lights() != AllLockLights || FDevice.Held(); }, Left)) {
            throw EKeyboardError(u"The Wayland compositor did not take the keyboard Brimsel made through "
                                 u"/dev/uinput " +
                                 WithinCompositorBound());
        }
        if (FDevice.Lights() != AllLockLights)
            break;
        // Held open and not yet written to: the compositor is given a moment
        // to finish taking the device; a node closed again was only looked at.
        WaitFor([this] { return FDevice.Lights() != AllLockLights || !FDevice.Held(); }, SilenceBound);
        if (FDevice.Lights() != AllLockLights || FDevice.Held())
            break;
    }
    FDevice.StopWatching();
}

void TWaylandKeyboard::SetConsoleLights()
{
    // Without the terminal's own right to its flags (root's), or without
    // virtual terminals, the other keyboards' lights are left as they are:
    // they are the kernel's copy, not the state the run was asked for.
    const int Error = FInput.SetConsoleLights(FDevice.Lights());
    if (Error == 0 || Error == EACCES || Error == EPERM || Error == ENOENT || Error == ENXIO || Error == ENODEV ||
        Error == ENOTTY)
        return;
    throw EKeyboardError(u"Cannot set the virtual terminal's lights to the Wayland compositor's: " +
                         SystemErrorText(Error));
}

template <class TDone> bool TWaylandKeyboard::WaitFor(TDone Done, std::chrono::milliseconds Bound)
{
    std::array<int, 2> Watched{};
    std::size_t Count = 0;
    for (const int Fd : {FDevice.Fd(), FDevice.WatchFd()}) {
        if (Fd >= 0)
            Watched[Count++] = Fd;
    }
    const std::chrono::steady_clock::time_point Deadline = std::min(FInput.Now() + Bound, FRunDeadline);
    for (;;) {
        FDevice.Drain();
        if (Done())
            return true;
        const std::chrono::steady_clock::time_point Now = FInput.Now();
        if (Now >= Deadline)
            return false;
        const auto Left = std::chrono::ceil<std::chrono::milliseconds>(Deadline - Now);
        if (const int Error = FInput.Wait(Watched.data(), Count, Left); Error != 0)
            throw EKeyboardError(u"Cannot wait for the Wayland compositor: " + SystemErrorText(Error));
    }
}

void TWaylandKeyboard::RoundTrip()
{
    // The compositor answers once it has finished what it was doing when
    // the request came: a light it wrote may be the first of several, all
    // of which are on the device by the answer.
    FConnection->RoundTrip(FRunDeadline);
    FDevice.Drain();
}
