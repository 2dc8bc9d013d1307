// The uinput keyboard over TInputCalls: made, written to, and its lights and
// node's holders read back.
#include "wayland/device.h"

#include "keyboard_error.h"
#include "system_error.h"

#include <cerrno>
#include <string>

namespace {

constexpr const char* DeviceName = "Brimsel";

/// The kernel's codes for one lock key: its light and its key.
struct TLockCodes {
    std::uint16_t Light;
    std::uint16_t Key;
};

constexpr TPerKey<TLockCodes> LockCodes = {
    {{LED_CAPSL, KEY_CAPSLOCK}, {LED_NUML, KEY_NUMLOCK}, {LED_SCROLLL, KEY_SCROLLLOCK}}};

std::u16string CannotOpenUinput(int Error)
{
    if (UinputMissing(Error)) {
        return u"No /dev/uinput, through which Brimsel switches the lock keys of a Wayland session: the kernel's "
               u"uinput module is not loaded (modprobe uinput)";
    }
    return u"Cannot open /dev/uinput, through which Brimsel switches the lock keys of a Wayland session: " +
           SystemErrorText(Error) + UinputPermissionHint(Error);
}

}  // namespace

bool UinputMissing(int Error) { return Error == ENOENT || Error == ENODEV || Error == ENXIO; }

std::u16string UinputPermissionHint(int Error)
{
    if (Error != EACCES && Error != EPERM)
        return {};
    return u" (root may; a udev rule tagging it uaccess grants it to the user at the seat, see man Brimsel)";
}

TUinputDevice::~TUinputDevice()
{
    if (FDevice >= 0)
        FInput.Destroy(FDevice);
    if (FWatch >= 0)
        FInput.Unwatch(FWatch);
}

void TUinputDevice::Make()
{
    if (const int Error = FInput.Open(FDevice); Error != 0) {
        FDevice = -1;
        throw EKeyboardError(CannotOpenUinput(Error));
    }
    // Without the watch (no /dev/input yet, no inotify), a compositor that
    // writes nothing cannot be told from one that has not taken the device.
    if (FInput.WatchOpens(FWatch) != 0)
        FWatch = -1;
    if (const int Error = FInput.Create(FDevice, DeviceName); Error != 0) {
        FInput.Destroy(FDevice);
        FDevice = -1;
        throw EKeyboardError(u"Cannot make a keyboard through /dev/uinput: " + SystemErrorText(Error));
    }
}

void TUinputDevice::SetLightsOn()
{
    Write({{EV_LED, LED_NUML, 1}, {EV_LED, LED_CAPSL, 1}, {EV_LED, LED_SCROLLL, 1}, {EV_SYN, SYN_REPORT, 0}},
          u"set the lights of");
}

void TUinputDevice::Strike(TKeyType Key)
{
    const std::uint16_t Code = ForKey(LockCodes, Key).Key;
    Write({{EV_KEY, Code, 1}, {EV_SYN, SYN_REPORT, 0}, {EV_KEY, Code, 0}, {EV_SYN, SYN_REPORT, 0}},
          u"strike the key on");
}

void TUinputDevice::Drain()
{
    // Every change of a light reaches the device as an event, the echo of
    // the program's own writes included, so applying them in order keeps
    // the kernel's state.
    for (;;) {
        if (FDevice < 0)
            break;
        TInputEvent Event{};
        const int Error = FInput.Read(FDevice, Event);
        if (Error == EAGAIN)
            break;
        if (Error != 0)
            throw EKeyboardError(u"Cannot read the lights of the keyboard Brimsel made: " + SystemErrorText(Error));
        if (Event.Type != EV_LED || Event.Code >= 8)
            continue;
        const auto Bit = static_cast<std::uint8_t>(1U << Event.Code);
        FLights = static_cast<std::uint8_t>(Event.Value != 0 ? FLights | Bit : FLights & ~Bit);
    }
    // Read whenever the device is, so that the watch does not stay readable
    // and keep the waits from waiting; a watch that fails says no more.
    if (FWatch >= 0 && FInput.ReadOpens(FWatch, FDevice, FHolders) != 0)
        StopWatching();
}

std::uint8_t LightOf(TKeyType Key) { return static_cast<std::uint8_t>(1U << ForKey(LockCodes, Key).Light); }

bool TUinputDevice::IsLit(TKeyType Key) const { return (FLights & LightOf(Key)) != 0; }

void TUinputDevice::StopWatching()
{
    if (FWatch >= 0) {
        FInput.Unwatch(FWatch);
        FWatch = -1;
    }
}

void TUinputDevice::Write(std::initializer_list<TInputEvent> Events, const char16_t* What)
{
    if (const int Error = FInput.Write(FDevice, Events.begin(), Events.size()); Error != 0) {
        throw EKeyboardError(u"Cannot " + std::u16string(What) + u" the keyboard Brimsel made: " +
                             SystemErrorText(Error));
    }
}
