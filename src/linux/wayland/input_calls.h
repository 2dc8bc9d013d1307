// The kernel calls through which the Wayland way reaches the compositor: a
// keyboard device of the program's own made through /dev/uinput, the events
// written to it and the light changes read from it, whether its node has been
// opened, the waits between, the clock that bounds them, the lights of the
// foreground virtual terminal, which the kernel writes to every keyboard, and
// the lights of the other keyboards.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

/// One input event as /dev/uinput takes and gives it, without its time.
struct TInputEvent {
    std::uint16_t Type;
    std::uint16_t Code;
    std::int32_t Value;
};

/// The calls the uinput keyboard makes. Each that can fail returns 0 on
/// success and the errno value otherwise.
class TInputCalls {
public:
    virtual ~TInputCalls() = default;

    /// Opens /dev/uinput for one device, without blocking on reads; Fd is
    /// never 0, 1 or 2.
    virtual int Open(int& Fd) = 0;
    /// Starts gathering the opens and closes of the input devices' nodes,
    /// before the device is made, so that none of its node is missed. Watch,
    /// set only on success, is a descriptor to wait on, above 2.
    virtual int WatchOpens(int& Watch) = 0;
    /// Adds to Holders the opens of the node of the device on Fd that Watch
    /// has gathered since the last call, less the closes of those that only
    /// looked at it (NodeOpensLessLooks), without waiting.
    virtual int ReadOpens(int Watch, int Fd, int& Holders) = 0;
    /// Ends the watch and closes Watch.
    virtual void Unwatch(int Watch) = 0;
    /// Makes the device on Fd a keyboard named Name, on the virtual bus: the
    /// keys of codes 1 to 31 (Esc to S, every one of which udev asks of a
    /// device before it calls it a keyboard, and a compositor takes only what
    /// udev calls one), the three lock keys and the three lock lights.
    virtual int Create(int Fd, const char* Name) = 0;
    /// Writes all the events, in order; the device takes them in one write.
    virtual int Write(int Fd, const TInputEvent* Events, std::size_t Count) = 0;
    /// Reads one event the device was sent; EAGAIN when none is waiting.
    virtual int Read(int Fd, TInputEvent& Event) = 0;
    /// Returns when one of the Count descriptors (at most three) has
    /// something to read, when Timeout has passed, or when a signal came.
    virtual int Wait(const int* Fds, std::size_t Count, std::chrono::milliseconds Timeout) = 0;
    /// Sets the three lock flags of the foreground virtual terminal to the
    /// lights in Lights (bit n for light n), its default flags kept. The
    /// kernel writes that terminal's lights to every keyboard: a light as it
    /// changes, and all three whenever a keyboard is made.
    virtual int SetConsoleLights(std::uint8_t Lights) = 0;
    /// Gives in Lit the lock lights (bit n for light n) that every other
    /// keyboard under /dev/input whose node this process may open (root's
    /// may, a user's seldom) shows lit, a light a keyboard does not have
    /// counting as lit on it; returns how many keyboards were read, 0 where
    /// none could be.
    virtual int OtherKeyboardsLights(std::uint8_t& Lit) = 0;
    /// Takes the device away and closes Fd.
    virtual void Destroy(int Fd) = 0;
    /// The monotonic clock the waits are measured by.
    virtual std::chrono::steady_clock::time_point Now() = 0;
};

/// The real calls.
std::unique_ptr<TInputCalls> MakeSystemInputCalls();
