// The keyboard of a Wayland session, behind the lock-key seam, and how the
// Wayland way works. No Wayland protocol lets a client change the lock keys,
// but every compositor takes a keyboard made through the kernel's uinput like
// any other: a lock key struck on it switches the compositor's state, and the
// compositor writes its lights to every keyboard it holds, so the state is
// read from a keyboard of the program's own (wayland/device.*) as the
// compositor writes it there.
//
// - The connection to the compositor (wayland/client_connection.*) is made,
//   and the compositor's globals read in its first round trip, before the
//   way is chosen (wayland_ways.h) and before any device: a keyboard is never
//   taken by a compositor that is not there.
// - Then one device is made, with the watch on /dev/input started before it
//   so that no open of its node is missed, and its three lock lights are set
//   on. The kernel hands the device a light only when it changes, and the
//   console writes its own lights while the device is made, before the echo
//   of that write; so a change after the echo is the compositor's.
// - The compositor's first write to the lights says it has taken the device,
//   and a round trip then lets it finish what it does on taking one. A
//   compositor writes nothing where its state is the device's already (every
//   lock on, or KWin, which writes only a change, with every lock off): once
//   the node has been held open in silence for SilenceBound (the watch's
//   opens less the closes of those that only looked at it, as logind does for
//   a power key), it is taken, and its silence is broken with one stroke of
//   the key asked about, which it answers with the state it then holds.
// - Compositors built on wlroots write every light off to a new keyboard
//   whatever their state. Only those known by their globals to write their
//   real state (mutter by gtk_shell1, weston by a weston_ global, either one
//   without a global of wlroots' own beside it) are believed about every
//   light off; under any other, that report too is made sure of with one
//   stroke, and a round trip after its answer.
// - This works where the compositor keeps one state for the seat (weston,
//   mutter, KWin, and wlroots' keyboard groups in sway and cage). phoc,
//   wayfire and Hyprland keep one for each keyboard, so a stroke here would
//   switch this keyboard's alone: wayland_ways.h chooses no way for them.
// - After that, the key is struck only where its light differs from the state
//   asked for; the switch is done once the compositor has written the new
//   light and answered a round trip after it.
// - The run has one bound, CompositorBound (10 s), from before the connect()
//   to the last answer: the connect(), each round trip, the taking of the
//   device, the silence waited out, each answer to a stroke all end by it,
//   as the X way's 5 s do.
// - Making a keyboard makes the kernel write the foreground virtual
//   terminal's lock flags to every keyboard's lights, and KWin and sway
//   write a keyboard's lights only when their state changes, so the user's
//   keyboards would show the terminal's state after a run. Once the state is
//   learned, and again after each switch, the terminal's flags are set to
//   the compositor's lights, which the kernel writes to every keyboard
//   (and to any made later). Only root may set them from outside the
//   terminal; for anyone else the lights are left as they are.
// - wlroots' keyboard groups (sway, cage) give the seat the whole state of the
//   keyboard a key is struck on, and this one's starts with every lock off:
//   a stroke here would put Caps Lock and Scroll Lock out. Before the device
//   is made (which sets every keyboard's lights to the terminal's), the other
//   keyboards' lights are read where their nodes can be opened (root's), and
//   after each stroke a lock lit on every one of them and no longer lit here
//   is struck on again. Where none can be read, the run cannot know them.
// - The watch is ended once the device is taken; the device is taken away,
//   and then the connection closed, when the keyboard goes.
#pragma once

#include "lock_keyboard.h"
#include "wayland/compositor.h"
#include "wayland/connection.h"
#include "wayland/device.h"
#include "wayland/input_calls.h"

#include <chrono>
#include <memory>

/// How long a compositor that holds the device open is given to write its
/// lights before it is taken to be silent.
constexpr std::chrono::seconds SilenceBound{1};

/// The compositor's lock keys, read from the lights of a device of the
/// program's own and switched with strokes on it.
class TWaylandKeyboard final : public TLockKeyboard {
public:
    /// Connection: to the compositor, whose globals have been read, closed
    /// when the keyboard goes. Every wait of the run ends by RunDeadline.
    TWaylandKeyboard(TInputCalls& Input, std::unique_ptr<TWaylandConnection> Connection,
                     std::chrono::steady_clock::time_point RunDeadline)
        : FInput(Input),
          FConnection(std::move(Connection)),
          FDevice(Input),
          FRunDeadline(RunDeadline)
    {
    }

    /// Makes the device and waits for the compositor to take it and report
    /// its state, striking Key once where the report may not be the
    /// compositor's state or there is none.
    void LearnStateStrikingIfNeeded(TKeyType Key) override;
    /// The light the compositor has written to the device for Key; raises
    /// EKeyboardError before the state has been learned.
    bool IsOn(TKeyType Key) override;
    /// Strikes the key where its light differs from bOn, and waits for the
    /// compositor to write the new state; IsOn then shows whether it came.
    /// Raises EKeyboardError before the state has been learned, as IsOn
    /// does: whether the key differs is a read of that state.
    void Put(TKeyType Key, bool bOn) override;

private:
    /// Waits for the compositor to write to the device, or to hold it open
    /// in silence, and ends the watch.
    void WaitTaken();
    /// Reads the device until Done holds, waiting on the device and the
    /// watch on its node in between, within Bound and the run's deadline;
    /// false when it did not come.
    template <class TDone> bool WaitFor(TDone Done, std::chrono::milliseconds Bound = CompositorBound);
    /// Gives the foreground virtual terminal the compositor's lights, which
    /// the kernel then writes to every keyboard; where the run may not, the
    /// lights are left as they are.
    void SetConsoleLights();
    /// A round trip on the connection, and the device read after its answer.
    void RoundTrip();
    /// After a stroke of Struck: strikes each other lock that was lit on
    /// every other keyboard before the run and is not lit here now.
    void KeepOtherLocks(TKeyType Struck);

    TInputCalls& FInput;  // the clock and the waits
    std::unique_ptr<TWaylandConnection> FConnection;
    TUinputDevice FDevice;  // after FConnection: the device goes before the connection closes
    std::chrono::steady_clock::time_point FRunDeadline;  // the end of every wait
    bool FKnown = false;  // the lights show the compositor's state
    bool FWritesItsState = false;  // all lights off from this compositor are its state
    std::uint8_t FLitElsewhere = 0;  // the lights every other keyboard showed lit before the device was made
};
