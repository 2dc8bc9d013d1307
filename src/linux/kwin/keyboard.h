// The keyboard of a KWin session, behind the lock-key seam: KWin's own
// protocols, without root and without /dev/uinput. KWin tells a client the
// lock keys' states (org_kde_kwin_keystate) and takes key events from one
// that has authenticated (org_kde_kwin_fake_input), as if from a keyboard.
//
// - The state is read, never guessed: fetchStates, then a round trip, by
//   whose answer KWin has sent a stateChanged for each lock key; a key whose
//   state did not come is an error.
// - Where the key is not in the state asked for, the program authenticates
//   once (KWin drops keys sent without it, and says nothing), then sends a
//   press and a release of the key, then a round trip: KWin sends the new
//   states before its answer, and those are read back.
// - A key is on only while locked and off only while unlocked; latched, as a
//   key pressed once on a keyboard that latches, it is in neither state, so
//   that both words switch it, and a switch that leaves it latched is not
//   done.
// - Every wait is a round trip ending by the run's one deadline.
#pragma once

#include "kwin/calls.h"
#include "lock_keyboard.h"

#include <chrono>
#include <memory>

/// The compositor's lock keys, read and switched through KWin's protocols.
class TKWinKeyboard final : public TLockKeyboard {
public:
    /// Calls: on the run's connection, whose globals offer KWin's way; every
    /// wait ends by RunDeadline.
    TKWinKeyboard(std::unique_ptr<TKWinCalls> Calls, std::chrono::steady_clock::time_point RunDeadline)
        : FCalls(std::move(Calls)),
          FRunDeadline(RunDeadline)
    {
    }

    /// Binds the two globals and reads the states; Key's must come.
    void LearnStateStrikingIfNeeded(TKeyType Key) override;
    /// Whether Key is locked; raises EKeyboardError before the states have
    /// been read.
    bool IsOn(TKeyType Key) override;
    /// Locked for on, unlocked for off; latched is neither.
    bool IsIn(TKeyType Key, bool bOn) override;
    /// Strikes the key where it is not in the state bOn, and reads the
    /// states KWin sends after it.
    void Put(TKeyType Key, bool bOn) override;

private:
    /// Key's state as last read; raises EKeyboardError before the states
    /// have been learned, as What says.
    TKWinKeyState StateOf(TKeyType Key, const char16_t* What) const;

    std::unique_ptr<TKWinCalls> FCalls;
    std::chrono::steady_clock::time_point FRunDeadline;
    bool FKnown = false;
    bool FAuthenticated = false;
};
