// The requests and events of KWin's own way to the lock keys, in the
// protocols' own terms: org_kde_kwin_keystate, which tells the lock keys'
// states, and org_kde_kwin_fake_input, through which an authenticated client
// sends key events as a keyboard would. KWin offers both only to a program
// that an installed .desktop file names with them in X-KDE-Wayland-Interfaces.
#pragma once

#include "wayland/connection.h"

#include <chrono>
#include <cstdint>
#include <optional>

/// org_kde_kwin_keystate's key: which lock key a state is of.
enum TKWinKey : std::uint8_t { kkCapsLock = 0, kkNumLock = 1, kkScrollLock = 2 };

/// org_kde_kwin_keystate's state of a lock key.
enum TKWinKeyState : std::uint8_t { ksUnlocked = 0, ksLatched = 1, ksLocked = 2 };

/// The versions bound: keystate's first, which has fetchStates and
/// stateChanged; fake input's fourth, the first with keyboard_key.
constexpr std::uint32_t KeyStateVersion = 1;
constexpr std::uint32_t FakeInputVersion = 4;

/// What KWin's way asks of the compositor: each call one request, but for the
/// round trip, which reads the events that come before its answer.
class TKWinCalls {
public:
    virtual ~TKWinCalls() = default;

    /// Binds org_kde_kwin_keystate and org_kde_kwin_fake_input, as the
    /// compositor's globals name them, at KeyStateVersion and
    /// FakeInputVersion; raises EKeyboardError where either is no longer
    /// offered, or the request cannot be made.
    virtual void Bind() = 0;
    /// org_kde_kwin_keystate.fetchStates: the compositor answers with a
    /// stateChanged for each lock key.
    virtual void FetchStates() = 0;
    /// org_kde_kwin_fake_input.authenticate: without it, the compositor
    /// drops the keys sent.
    virtual void Authenticate(const char* Application, const char* Reason) = 0;
    /// org_kde_kwin_fake_input.keyboard_key: Button a Linux key code, State
    /// 1 pressed and 0 released.
    virtual void KeyboardKey(std::uint32_t Button, std::uint32_t State) = 0;
    /// A round trip on the connection, by Deadline (TWaylandConnection's).
    virtual void RoundTrip(std::chrono::steady_clock::time_point Deadline) = 0;
    /// The state the last stateChanged for Key gave; none before the first,
    /// and none after one whose state is not the protocol's.
    virtual std::optional<TKWinKeyState> StateOf(TKWinKey Key) const = 0;
    /// What the compositor's globals say now.
    virtual const TCompositorGlobals& Globals() const = 0;
};

/// Whether the compositor offers KWin's way: both globals, fake input at a
/// version with keyboard_key.
bool OffersKWinWay(const TCompositorGlobals& Globals);
