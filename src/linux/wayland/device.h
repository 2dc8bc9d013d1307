// The keyboard device of the program's own, made through /dev/uinput: its
// three lock lights as the kernel holds them, the strokes written to it, and
// how many hold its event node open.
#pragma once

#include "lock_keys.h"
#include "wayland/input_calls.h"

#include <linux/input-event-codes.h>

#include <cstdint>
#include <initializer_list>
#include <string>

/// The three lock lights in TUinputDevice::Lights: bit n for light n.
constexpr std::uint8_t AllLockLights = 1U << LED_NUML | 1U << LED_CAPSL | 1U << LED_SCROLLL;

/// Key's light among those bits.
std::uint8_t LightOf(TKeyType Key);

/// Whether open()'s Error on /dev/uinput means there is none: the kernel's
/// uinput module is not loaded.
bool UinputMissing(int Error);
/// Where open()'s Error on /dev/uinput is a permission refused, who may open
/// it and how a user may be let, to add to the error's words; else empty.
std::u16string UinputPermissionHint(int Error);

/// One keyboard made through /dev/uinput with the three lock keys and their
/// lights, and the watch on /dev/input that tells who holds its node. It
/// follows the lights from the events the kernel hands the device and the
/// node's holders from the watch, and reads neither until told to (Drain).
/// The device is taken away, and the watch ended, when it goes.
class TUinputDevice {
public:
    explicit TUinputDevice(TInputCalls& Input) : FInput(Input) {}
    TUinputDevice(const TUinputDevice&) = delete;
    TUinputDevice& operator=(const TUinputDevice&) = delete;
    ~TUinputDevice();

    /// Opens /dev/uinput, starts the watch (without it, Held stays false)
    /// and makes the keyboard; raises EKeyboardError where the device cannot
    /// be opened or made.
    void Make();
    /// Sets the three lock lights on, in one report.
    void SetLightsOn();
    /// Presses and releases Key's key, in one write.
    void Strike(TKeyType Key);
    /// Reads, without waiting, what has come since: each change of a light,
    /// the echo of the program's own writes included, and the opens and
    /// closes of the node. A watch that fails to read is ended.
    void Drain();
    /// The lights as the kernel holds them, as far as Drain has read.
    std::uint8_t Lights() const { return FLights; }
    /// Whether Key's light is on, as far as Drain has read.
    bool IsLit(TKeyType Key) const;
    /// Whether the device's node is held open by anyone, as far as the
    /// opens and closes read so far tell.
    bool Held() const { return FHolders > 0; }
    /// Ends the watch, which would otherwise keep every later wait awake
    /// with the opens of other devices.
    void StopWatching();
    /// What a wait for Drain waits on: the device, and the watch; -1 where
    /// it is not open.
    int Fd() const { return FDevice; }
    int WatchFd() const { return FWatch; }

private:
    void Write(std::initializer_list<TInputEvent> Events, const char16_t* What);

    TInputCalls& FInput;
    int FDevice = -1;
    int FWatch = -1;  // the opens of the device's node; -1 where they cannot be watched
    int FHolders = 0;  // the node's opens less the closes of those that looked
    std::uint8_t FLights = 0;  // bit n for light n, as the kernel holds them
};
