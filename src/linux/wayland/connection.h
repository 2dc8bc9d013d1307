// The connection to the session's compositor as the ways that speak Wayland
// see it: round trips, each ending by the run's deadline, and the few facts
// about the compositor's globals that the ways choose by. What the compositor
// announces is never kept whole, so a compositor that announces without end
// costs the run time, not memory.
#pragma once

#include <chrono>
#include <cstdint>

/// One global a way may bind: its name on the registry, and the version the
/// compositor offers; Name 0 where it has not been announced, or was removed.
struct TOfferedGlobal {
    std::uint32_t Name = 0;
    std::uint32_t Version = 0;
    bool operator==(const TOfferedGlobal&) const = default;
};

/// A compositor known by its own globals to keep a lock state for each
/// keyboard rather than one for the seat: a lock key struck on one keyboard
/// switches that keyboard's state alone, so a keyboard of the program's own
/// cannot switch the user's.
enum TPerKeyboardCompositor : std::uint8_t {
    pkNone,  // none known: one state for the seat (weston, mutter, KWin, wlroots' keyboard groups in sway and cage)
    pkPhoc,  // phosh_private or a zphoc_ global
    pkWayfire,  // a zwf_ global
    pkHyprland,  // a hyprland_ global
};

/// What the compositor's globals say, as far as the round trips so far have
/// read them.
struct TCompositorGlobals {
    bool bWlroots = false;  // a global of wlroots' own (zwlr_, but for the layer shell, which others have too)
    bool bReportsItsState = false;  // mutter's gtk_shell1, or a weston_ global
    TOfferedGlobal KeyState;  // org_kde_kwin_keystate
    TOfferedGlobal FakeInput;  // org_kde_kwin_fake_input
    TPerKeyboardCompositor PerKeyboard = pkNone;
    bool operator==(const TCompositorGlobals&) const = default;
};

/// Adds to Globals what an announced global of Interface, Name and Version
/// says.
void NoteGlobal(TCompositorGlobals& Globals, const char* Interface, std::uint32_t Name, std::uint32_t Version);
/// Takes out of Globals the global Name, which the compositor has removed.
void NoteGlobalRemoved(TCompositorGlobals& Globals, std::uint32_t Name);

/// Whether a compositor announcing these globals writes its real lock state
/// to a new keyboard (GNOME's and weston), unlike those built on wlroots,
/// which write every light off; one not known to is not believed. phoc
/// offers GNOME's gtk_shell1 too, and is not taken for GNOME's.
bool WritesItsState(const TCompositorGlobals& Globals);

/// The connection to the compositor, kept for the run and closed when it
/// goes; the compositor's globals are asked for when it is made.
class TWaylandConnection {
public:
    virtual ~TWaylandConnection() = default;

    /// Asks for a round trip (wl_display.sync) and reads what the compositor
    /// sends until its answer, which comes once the compositor has finished
    /// what it was doing when the request came. Raises EKeyboardError where
    /// no answer has come by Deadline, the compositor refused a request or
    /// closed the connection, or the connection fails.
    virtual void RoundTrip(std::chrono::steady_clock::time_point Deadline) = 0;
    /// What the globals announced so far say.
    virtual const TCompositorGlobals& Globals() const = 0;
};
