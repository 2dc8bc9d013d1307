#include "x11/keyboard.h"

#include "ascii_text.h"
#include "keyboard_error.h"
#include "utf8.h"
#include "x11/error.h"

#include <utility>

namespace {

// Each lock key's keysym.
constexpr TPerKey<std::uint32_t> LockKeysyms = {0xffe5 /* Caps_Lock */, 0xff7f /* Num_Lock */,
                                                0xff14 /* Scroll_Lock */};

// Each lock key's virtual modifier name in XKB; nullptr for Caps Lock,
// which XKB keeps on the real Lock modifier as the core protocol does.
constexpr TPerKey<const char*> LockNames = {nullptr, "NumLock", "ScrollLock"};

/// The real modifiers that Keycode is bound to.
unsigned ModifiersOf(const TModifierMapping& Map, unsigned Keycode)
{
    unsigned Mask = 0;
    for (std::size_t I = 0; Map.KeycodesPerModifier != 0 && I < Map.Keycodes.size(); ++I) {
        if (Map.Keycodes[I] == Keycode)
            Mask |= 1U << (I / Map.KeycodesPerModifier);
    }
    return Mask;
}

/// What the core maps make of the lock with Keysym: every key with it as the
/// first keysym, at the first level of the first group, and their modifiers.
/// A key that has it only at another level is some other key (Escape with
/// Num_Lock under Shift): its modifier is not the lock's, and a stroke of it
/// would reach the focused window.
void FindKeys(const TKeyboardMapping& Map, const TModifierMapping& Mods, std::uint32_t Keysym, unsigned& Keycode,
              unsigned& Mask, bool& bAmbiguous)
{
    Keycode = 0;
    Mask = 0;
    bAmbiguous = false;
    for (std::size_t I = 0; I < Map.FirstKeysyms.size(); ++I) {
        if (Map.FirstKeysyms[I] != Keysym)
            continue;
        const unsigned Key = Map.MinKeycode + static_cast<unsigned>(I);
        const unsigned KeyMask = ModifiersOf(Mods, Key);
        // A key bound to no modifier locks nothing; one bound elsewhere than
        // the keys before it leaves the core protocol without one answer.
        if (KeyMask != 0 && Mask != 0 && KeyMask != Mask)
            bAmbiguous = true;
        if (Keycode == 0 || (Mask == 0 && KeyMask != 0))
            Keycode = Key;
        Mask |= KeyMask;
    }
}

/// Whether a key bound to one of the modifiers in Mask is down: the core
/// state then shows those modifiers in effect, locked or not.
bool KeyOfModifiersDown(const TModifierMapping& Map, unsigned Mask, const TKeysDown& Down)
{
    for (std::size_t I = 0; Map.KeycodesPerModifier != 0 && I < Map.Keycodes.size(); ++I) {
        const unsigned Keycode = Map.Keycodes[I];
        const bool bOfMask = (Mask & (1U << (I / Map.KeycodesPerModifier))) != 0;
        if (Keycode != 0 && bOfMask && ((Down.at(Keycode / 8) >> (Keycode % 8)) & 1U) != 0)
            return true;
    }
    return false;
}

}  // namespace

TX11Keyboard::TX11Keyboard(std::unique_ptr<TXConnection> Connection, std::string DisplayName)
    : FConnection(std::move(Connection)),
      FDisplayName(std::move(DisplayName))
{
    // One round trip: the core maps say which modifiers hold each lock, the
    // core state whether they are in effect, the keys down whether that
    // answer is certain; the names and the extension's query are for XKB's
    // round trip, which needs the extension's opcode first.
    const TXGetKeyboardMappingCookie Keys = FConnection->GetKeyboardMapping();
    const TXGetModifierMappingCookie Mods = FConnection->GetModifierMapping();
    const TXQueryPointerCookie Pointer = FConnection->QueryPointer();
    const TXQueryKeymapCookie Down = FConnection->QueryKeymap();
    const TXInternAtomCookie NumLockName = FConnection->InternAtom(ForKey(LockNames, ktNumLock));
    const TXInternAtomCookie ScrollLockName = FConnection->InternAtom(ForKey(LockNames, ktScrollLock));
    const TXQueryExtensionCookie Xkb = FConnection->QueryExtension(TXExtension::xeXkb);
    const TKeyboardMapping KeyMap = Take(FConnection->GetKeyboardMappingReply(Keys), "GetKeyboardMapping");
    const TModifierMapping ModMap = Take(FConnection->GetModifierMappingReply(Mods), "GetModifierMapping");
    FCoreMods = Take(FConnection->QueryPointerReply(Pointer), "QueryPointer");
    const TKeysDown KeysDown = Take(FConnection->QueryKeymapReply(Down), "QueryKeymap");
    const std::uint32_t NumLockAtom = Take(FConnection->InternAtomReply(NumLockName), "InternAtom");
    const std::uint32_t ScrollLockAtom = Take(FConnection->InternAtomReply(ScrollLockName), "InternAtom");
    FXkb = Take(FConnection->QueryExtensionReply(Xkb), "QueryExtension XKEYBOARD");
    // What each lock key is on this keymap, in TPerKey's order.
    const auto Find = [&](TKeyType Key, std::uint32_t Name) {
        TLockKey Lock;
        FindKeys(KeyMap, ModMap, ForKey(LockKeysyms, Key), Lock.Keycode, Lock.Mask, Lock.bAmbiguous);
        Lock.bHeld = KeyOfModifiersDown(ModMap, Lock.Mask, KeysDown);
        Lock.Name = Name;
        return Lock;
    };
    FKeys = {Find(ktCapsLock, 0), Find(ktNumLock, NumLockAtom), Find(ktScrollLock, ScrollLockAtom)};
}

/// XKB's round trip, once, where the server has XKB: the lock keys'
/// modifiers as the server computes them, and the locked state.
void TX11Keyboard::Settle()
{
    if (FSettled || !FXkb)
        return;
    FSettled = true;
    const TXkbSetupCookies Setup = AskXkbSetup();
    const TXkbGetStateCookie State = FConnection->XkbGetState();
    if (!TakeXkbSetup(Setup)) {
        FConnection->XkbGetStateReply(State);
        return;
    }
    FStateRead = State;
}

TX11Keyboard::TXkbSetupCookies TX11Keyboard::AskXkbSetup()
{
    return {FConnection->XkbUseExtension(), FConnection->XkbGetNames(), FConnection->XkbGetMap()};
}

/// The answers to AskXkbSetup: the lock keys' modifiers taken, or, where the
/// server refuses this client's version, false, the others' answers (refused
/// for it) read and let go, and the core protocol all there is; the caller
/// lets go of the requests it sent after them.
bool TX11Keyboard::TakeXkbSetup(const TXkbSetupCookies& Setup)
{
    if (!Take(FConnection->XkbUseExtensionReply(Setup.Use), "XkbUseExtension")) {
        FConnection->XkbGetNamesReply(Setup.Names);
        FConnection->XkbGetMapReply(Setup.Map);
        FXkb = false;
        return false;
    }
    TakeVirtualMods(Take(FConnection->XkbGetNamesReply(Setup.Names), "XkbGetNames"),
                    Take(FConnection->XkbGetMapReply(Setup.Map), "XkbGetMap"));
    return true;
}

/// Each lock key's modifiers as the server computes them for its virtual
/// modifier, where it has one by the lock's name.
void TX11Keyboard::TakeVirtualMods(const TXkbVirtualModNames& Names, const TXkbVirtualMods& Mods)
{
    for (TLockKey& Lock : FKeys) {
        for (std::size_t Index = 0; Lock.Name != 0 && Index < XkbVirtualModCount; ++Index) {
            if (Names.at(Index) == Lock.Name)
                Lock.Mask = Mods.at(Index);
        }
    }
}

/// XKB's round trip with the lock of Guess, the modifiers the core maps give
/// Key, on its way in it; whether Key is in the state bOn after it, or, where
/// the server refuses this client's version, after the stroke that then
/// switches it.
bool TX11Keyboard::SettleLocking(TKeyType Key, bool bOn, unsigned Guess)
{
    FSettled = true;
    const TXkbSetupCookies Setup = AskXkbSetup();
    const TXkbGetStateCookie Before = FConnection->XkbGetState();
    const TXVoidCookie Latch = FConnection->XkbLatchLockState(Guess, bOn ? Guess : 0);
    const TXkbGetStateCookie After = FConnection->XkbGetState();
    if (!TakeXkbSetup(Setup)) {
        // The lock was refused too.
        FConnection->XkbGetStateReply(Before);
        FConnection->XkbGetStateReply(After);
        FConnection->Check(Latch);
        return TLockKeyboard::Reach(Key, bOn);
    }
    const unsigned LockedBefore = Take(FConnection->XkbGetStateReply(Before), "XkbGetState");
    const unsigned LockedAfter = Take(FConnection->XkbGetStateReply(After), "XkbGetState");
    Take(FConnection->Check(Latch), "XkbLatchLockState");
    const unsigned Mask = ForKey(FKeys, Key).Mask;
    if (Mask == Guess)
        return bOn ? (LockedAfter & Mask) == Mask : (LockedAfter & Mask) == 0;
    // The guess was wrong: each modifier locked or unlocked for it alone goes
    // back as it was, and the lock's own are set, before any error is told.
    const unsigned Wrong = Guess & ~Mask;
    FSent.push_back(
        {FConnection->XkbLatchLockState(Wrong | Mask, (LockedBefore & Wrong) | (bOn ? Mask : 0)), "XkbLatchLockState"});
    FStateRead = FConnection->XkbGetState();
    if (Mask == 0) {
        ReadState();
        KeyOf(Key);  // raises what the keymap lacks
    }
    return IsIn(Key, bOn);
}

TX11Keyboard::TLockKey TX11Keyboard::KeyOf(TKeyType Key) const
{
    const TLockKey Lock = ForKey(FKeys, Key);
    const std::u16string Name(LockKeyName(Key));
    const std::u16string Keymap = u"The keymap of the X display " + Utf8ToText(FDisplayName);
    if (!FXkb && Lock.bAmbiguous)
        throw EKeyboardError(Keymap + u" binds its " + Name + u" keys to different modifiers");
    if (Lock.Mask != 0)
        return Lock;
    if (Lock.Keycode == 0)
        throw EKeyboardError(Keymap + u" has no " + Name + u" key");
    throw EKeyboardError(Keymap + u" ties " + Name + u" to no modifier");
}

template <class T> T TX11Keyboard::Take(TXReply<T> Reply, const char* Request) const
{
    if (Reply.Failure == TXFailure::xfNoLibrary) {
        throw EKeyboardError(u"Cannot load what " + AsciiToText(Request) + u" needs on the X display " +
                             Utf8ToText(FDisplayName) + u": " + Utf8ToText(Reply.Reason));
    }
    if (Reply.Failure != TXFailure::xfNone)
        throw XRequestError(FDisplayName, Request, Reply);
    // Moved out: the keyboard map is some 7 KB on a usual keymap.
    return std::move(Reply.Value);
}

/// The locked modifiers from XKB, from its read already on its way where
/// there is one, or without XKB the modifiers in effect; the requests Put
/// sent are checked with it.
unsigned TX11Keyboard::ReadState()
{
    unsigned Mods = 0;
    if (FStateRead || FXkb) {
        const TXkbGetStateCookie Read = FStateRead ? *FStateRead : FConnection->XkbGetState();
        FStateRead.reset();
        Mods = Take(FConnection->XkbGetStateReply(Read), "XkbGetState");
    } else {
        Mods = Take(FConnection->QueryPointerReply(FConnection->QueryPointer()), "QueryPointer");
    }
    // The requests Put sent went before this read, so the server has handled
    // them by now and checking them costs no further round trip.
    std::vector<TSent> Sent;
    Sent.swap(FSent);
    for (const TSent& Request : Sent)
        Take(FConnection->Check(Request.Cookie), Request.Request);
    return Mods;
}

/// Which of Key's modifiers are locked, as far as the keyboard can tell; Mask
/// is set to all of them.
unsigned TX11Keyboard::LockedOf(TKeyType Key, unsigned& Mask)
{
    Settle();
    const TLockKey Lock = KeyOf(Key);
    Mask = Lock.Mask;
    if (!FXkb && !FFirstStateUsed) {
        FFirstStateUsed = true;
        // Locked modifiers are in effect, and so are those of a key held
        // down, locked or not; without XKB nothing tells them apart.
        if (Lock.bHeld) {
            throw EKeyboardError(u"A key of " + std::u16string(LockKeyName(Key)) +
                                 u"'s modifier is held down on the X display " + Utf8ToText(FDisplayName) +
                                 u", which has no XKB to tell whether it is locked");
        }
        return FCoreMods & Lock.Mask;
    }
    return ReadState() & Lock.Mask;
}

bool TX11Keyboard::IsOn(TKeyType Key)
{
    unsigned Mask = 0;
    return LockedOf(Key, Mask) == Mask;
}

bool TX11Keyboard::IsIn(TKeyType Key, bool bOn)
{
    unsigned Mask = 0;
    const unsigned Locked = LockedOf(Key, Mask);
    return bOn ? Locked == Mask : Locked == 0;
}

bool TX11Keyboard::Reach(TKeyType Key, bool bOn)
{
    // The core maps' modifiers for the lock keys are the guess; without a
    // lock key bound to a modifier there is none to send.
    const unsigned Guess = ForKey(FKeys, Key).Mask;
    if (FSettled || !FXkb || Guess == 0)
        return TLockKeyboard::Reach(Key, bOn);
    return SettleLocking(Key, bOn, Guess);
}

void TX11Keyboard::Put(TKeyType Key, bool bOn)
{
    Settle();
    const TLockKey Lock = KeyOf(Key);
    if (!FXkb) {
        Strike(Lock, Key, bOn);
        return;
    }
    // A state read not taken yet is let go: the read-back replaces it.
    if (FStateRead) {
        Take(FConnection->XkbGetStateReply(*FStateRead), "XkbGetState");
        FStateRead.reset();
    }
    // The lock and its read-back go out together; the lock holds its state
    // whatever it was, so no read needs to come first.
    FSent.push_back({FConnection->XkbLatchLockState(Lock.Mask, bOn ? Lock.Mask : 0), "XkbLatchLockState"});
    FStateRead = FConnection->XkbGetState();
}

/// The key struck through XTest where it is not in the state bOn.
void TX11Keyboard::Strike(const TLockKey& Lock, TKeyType Key, bool bOn)
{
    // A stroke toggles the state it reads, so two runs at the same moment
    // would both read "off" and both strike; with the server grabbed before
    // the state is read again, the second run reads what the first left.
    FConnection->GrabServer();
    const TXQueryPointerCookie Read = FConnection->QueryPointer();
    const TXQueryExtensionCookie XTest = FConnection->QueryExtension(TXExtension::xeXTest);
    const unsigned Mods = Take(FConnection->QueryPointerReply(Read), "QueryPointer");
    FFirstStateUsed = true;
    if (((Mods & Lock.Mask) == Lock.Mask) == bOn)
        return;
    if (!Take(FConnection->QueryExtensionReply(XTest), "QueryExtension XTEST")) {
        throw EKeyboardError(u"The X display " + Utf8ToText(FDisplayName) + u" has neither XKB nor XTest, so " +
                             std::u16string(LockKeyName(Key)) + u" cannot be switched there");
    }
    FSent.push_back({FConnection->XTestStroke(Lock.Keycode), "XTestFakeInput"});
}

std::unique_ptr<TLockKeyboard> OpenX11Keyboard(const std::string& Name)
{
    return std::make_unique<TX11Keyboard>(OpenXConnection(Name), Name);
}
