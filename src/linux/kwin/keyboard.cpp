// KWin's keyboard: the states read, the key struck only where it differs, and
// the states read again after.
#include "kwin/keyboard.h"

#include "keyboard_error.h"

#include <linux/input-event-codes.h>

#include <string>

namespace {

/// One lock key as KWin's protocols name it: keystate's key, and the Linux
/// key code fake input sends.
struct TKWinCodes {
    TKWinKey Key;
    std::uint32_t Button;
};

constexpr TPerKey<TKWinCodes> KWinCodes = {
    {{kkCapsLock, KEY_CAPSLOCK}, {kkNumLock, KEY_NUMLOCK}, {kkScrollLock, KEY_SCROLLLOCK}}};

constexpr std::uint32_t Pressed = 1;
constexpr std::uint32_t Released = 0;

constexpr const char16_t* ReadBeforeLearned = u"The state of KWin's lock keys was read before it was learned";

/// The state a lock is in when on (locked) or off (unlocked); latched is
/// neither.
constexpr TKWinKeyState StateFor(bool bOn) { return bOn ? ksLocked : ksUnlocked; }

}  // namespace

void TKWinKeyboard::LearnStateStrikingIfNeeded(TKeyType Key)
{
    if (FKnown)
        return;
    FCalls->Bind();
    FCalls->FetchStates();
    FCalls->RoundTrip(FRunDeadline);
    if (!FCalls->StateOf(ForKey(KWinCodes, Key).Key)) {
        throw EKeyboardError(u"KWin did not tell the state of " + std::u16string(LockKeyName(Key)) +
                             u" in answer to org_kde_kwin_keystate.fetchStates");
    }
    FKnown = true;
}

bool TKWinKeyboard::IsOn(TKeyType Key) { return StateOf(Key, ReadBeforeLearned) == ksLocked; }

bool TKWinKeyboard::IsIn(TKeyType Key, bool bOn) { return StateOf(Key, ReadBeforeLearned) == StateFor(bOn); }

void TKWinKeyboard::Put(TKeyType Key, bool bOn)
{
    if (StateOf(Key, u"A lock key of KWin was switched before its state was learned") == StateFor(bOn))
        return;
    if (!OffersKWinWay(FCalls->Globals()))
        throw EKeyboardError(u"KWin withdrew org_kde_kwin_fake_input before Brimsel could switch " +
                             std::u16string(LockKeyName(Key)));
    if (!FAuthenticated) {
        FCalls->Authenticate("Brimsel", "Switches a lock key on or off as its user asked");
        FAuthenticated = true;
    }
    const std::uint32_t Button = ForKey(KWinCodes, Key).Button;
    FCalls->KeyboardKey(Button, Pressed);
    FCalls->KeyboardKey(Button, Released);
    FCalls->RoundTrip(FRunDeadline);
}

TKWinKeyState TKWinKeyboard::StateOf(TKeyType Key, const char16_t* What) const
{
    if (!FKnown)
        throw EKeyboardError(What);
    // A state once read stays, unless KWin has since sent one that is not
    // the protocol's: that is in neither state.
    return FCalls->StateOf(ForKey(KWinCodes, Key).Key).value_or(ksLatched);
}
