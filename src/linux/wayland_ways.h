// Which way reaches a Wayland session's keyboard, chosen in one place once
// the compositor has answered the round trip of its globals: KWin's own
// protocols where KWin offers them to Brimsel (it does to a program its
// .desktop file names), needing neither root nor /dev/uinput; none where the
// compositor is known to keep a lock state for each keyboard, since a
// keyboard of the program's own would switch its own state alone; else a
// keyboard of the program's own made through /dev/uinput, on the same
// connection; else, where /dev/uinput cannot be opened for writing, GNOME's
// RemoteDesktop on the user's session bus (mutter/), the connection to the
// compositor closed first. Where none can work, one line says why each
// cannot and what would make it work.
#pragma once

#include "lock_keyboard.h"
#include "mutter/remote_desktop_calls.h"
#include "wayland/compositor.h"
#include "wayland/connection.h"
#include "wayland/input_calls.h"
#include "wayland/socket_calls.h"

#include <cstdint>
#include <memory>
#include <string>

/// A way to a Wayland session's keyboard.
enum TWaylandWay : std::uint8_t {
    wwKWin,  // org_kde_kwin_keystate and org_kde_kwin_fake_input (kwin/)
    wwUinput,  // a keyboard made through /dev/uinput (wayland/)
    wwGnome,  // GNOME's RemoteDesktop (mutter/), the last to try: TWaylandChoice::Why says why the others cannot
    wwNone,  // none can reach the user's keyboard: TWaylandChoice::Why says why, and the compositor's own setting
};

/// The way chosen, and why the others cannot work where it is the last.
struct TWaylandChoice {
    TWaylandWay Way = wwGnome;
    std::u16string Why;
    bool operator==(const TWaylandChoice&) const = default;
};

/// The way for a compositor whose globals are Globals, where a try to open
/// /dev/uinput for writing gave UinputError (0 where it can be opened).
TWaylandChoice ChooseWaylandWay(const TCompositorGlobals& Globals, int UinputError);

/// The Wayland session's keyboard: the connection made to its compositor,
/// the round trip of its globals, then the way chosen, GNOME's through
/// RemoteDesktop. Raises EKeyboardError where the compositor cannot be
/// reached or answers no round trip, and where no way can work, before any
/// device is made.
std::unique_ptr<TLockKeyboard> OpenWaylandSessionKeyboard(TInputCalls& Input, TSocketCalls& Sockets,
                                                          TRemoteDesktopCalls& RemoteDesktop,
                                                          const TWaylandSession& Session);
