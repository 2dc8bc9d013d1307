// The keyboard of a Wayland session, behind the lock-key seam. No Wayland
// protocol lets a client change the lock keys, but every compositor takes a
// keyboard made through the kernel's uinput like any other: a lock key struck
// on it switches the compositor's state, and the compositor writes its lights
// to every keyboard it holds, so the state can be read from a keyboard of the
// program's own as the compositor reports it.
#pragma once

#include "input_calls.h"
#include "lock_keyboard.h"
#include "socket_calls.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

/// How long the compositor is given to take a new keyboard, and then to
/// report a switch: milliseconds on a real machine, seconds in a slow one.
constexpr std::chrono::seconds CompositorBound{10};

/// What the environment says about the session.
struct TWaylandSession {
    std::string Display;  // WAYLAND_DISPLAY; empty when it is not set
    std::string RuntimeDir;  // XDG_RUNTIME_DIR, where a relative Display lives
};

/// Whether the session is a Wayland one: WAYLAND_DISPLAY set and not empty,
/// or XDG_SESSION_TYPE "wayland". Either may be nullptr.
bool IsWaylandSession(const char* WaylandDisplay, const char* SessionType);

/// The compositor's lock keys, through two keyboard devices of the program's
/// own. A new device's lights start off and the kernel reports a light only
/// when it changes, so silence says nothing; and the console writes its own
/// lights to a new device before the compositor writes its. So the two get
/// opposite lights once the console has written, and the first device whose
/// light the compositor then changes tells its state, and is the one the key
/// is struck on, since the compositor has taken it. Both devices are taken
/// away again when the keyboard goes.
class TWaylandKeyboard final : public TLockKeyboard {
public:
    explicit TWaylandKeyboard(TInputCalls& Input) : FInput(Input) {}
    TWaylandKeyboard(const TWaylandKeyboard&) = delete;
    TWaylandKeyboard& operator=(const TWaylandKeyboard&) = delete;
    ~TWaylandKeyboard() override;

    /// The first call waits, within CompositorBound, for the compositor to
    /// take a device; later calls read the lights it has written since.
    bool IsOn(TKeyType Key) override;
    /// Strikes the key, and waits within CompositorBound for the compositor
    /// to report the new state; IsOn then shows whether it came.
    void Put(TKeyType Key, bool bOn) override;

private:
    struct TDevice {
        int Fd = -1;
        std::uint8_t Lights = 0;  // bit n for light n, as the kernel holds them
    };

    void MakeDevices(TKeyType Key);
    void Drain(TDevice& Device);
    void Write(TDevice& Device, std::initializer_list<TInputEvent> Events, const char16_t* What);
    template <class TDone> bool WaitFor(TDone Done);

    TInputCalls& FInput;
    TDevice FDevices[2];
    int FMade = 0;
    TDevice* FReporter = nullptr;
};

/// The session's keyboard, once the compositor's socket has answered; raises
/// EKeyboardError when it does not. The devices are made at the first read.
std::unique_ptr<TLockKeyboard> OpenWaylandKeyboard(TInputCalls& Input, TSocketCalls& Sockets,
                                                   const TWaylandSession& Session);
