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

// The key whose first keysym, at the first level of the first group, is
// Keysym. A key that has it only at another level is some other key (Escape
// with Num_Lock under Shift): its modifier is not the lock's, and a stroke
// of it would reach the focused window.
unsigned KeycodeAtFirstLevel(const TKeyboardMapping& Map, std::uint32_t Keysym)
{
    if (Map.KeysymsPerKeycode == 0)
        return 0;
    for (std::size_t I = 0; I < Map.Keysyms.size(); I += Map.KeysymsPerKeycode) {
        if (Map.Keysyms[I] == Keysym)
            return Map.MinKeycode + static_cast<unsigned>(I / Map.KeysymsPerKeycode);
    }
    return 0;
}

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
    // One round trip: the core maps say which modifier holds each lock, the
    // core state whether it is in effect, the keys down whether that answer
    // is certain; the extension's query is for the lock, where it must change.
    const TXGetKeyboardMappingCookie Keys = FConnection->GetKeyboardMapping();
    const TXGetModifierMappingCookie Mods = FConnection->GetModifierMapping();
    const TXQueryPointerCookie Pointer = FConnection->QueryPointer();
    const TXQueryKeymapCookie Down = FConnection->QueryKeymap();
    const TXQueryExtensionCookie Xkb = FConnection->QueryExtension(TXExtension::xeXkb);
    const TKeyboardMapping KeyMap = Take(FConnection->GetKeyboardMappingReply(Keys), "GetKeyboardMapping");
    const TModifierMapping ModMap = Take(FConnection->GetModifierMappingReply(Mods), "GetModifierMapping");
    FCoreMods = Take(FConnection->QueryPointerReply(Pointer), "QueryPointer");
    const TKeysDown KeysDown = Take(FConnection->QueryKeymapReply(Down), "QueryKeymap");
    FXkb = Take(FConnection->QueryExtensionReply(Xkb), "QueryExtension XKEYBOARD");
    // What each lock key is on this keymap, in TPerKey's order.
    const auto Find = [&](TKeyType Key) {
        TLockKey Lock;
        Lock.Keycode = KeycodeAtFirstLevel(KeyMap, ForKey(LockKeysyms, Key));
        Lock.Mask = Lock.Keycode != 0 ? ModifiersOf(ModMap, Lock.Keycode) : 0;
        Lock.bHeld = KeyOfModifiersDown(ModMap, Lock.Mask, KeysDown);
        return Lock;
    };
    FKeys = {Find(ktCapsLock), Find(ktNumLock), Find(ktScrollLock)};
}

TX11Keyboard::TLockKey TX11Keyboard::KeyOf(TKeyType Key) const
{
    const TLockKey Lock = ForKey(FKeys, Key);
    if (Lock.Mask != 0)
        return Lock;
    const std::u16string Name(LockKeyName(Key));
    if (Lock.Keycode == 0)
        throw EKeyboardError(u"The keymap of the X display " + Utf8ToText(FDisplayName) + u" has no " + Name + u" key");
    throw EKeyboardError(u"The keymap of the X display " + Utf8ToText(FDisplayName) + u" ties " + Name +
                         u" to no modifier");
}

template <class T> T TX11Keyboard::Take(const TXReply<T>& Reply, const char* Request) const
{
    if (Reply.Failure == TXFailure::xfNoLibrary) {
        throw EKeyboardError(u"Cannot load what " + AsciiToText(Request) + u" needs on the X display " +
                             Utf8ToText(FDisplayName) + u": " + Utf8ToText(Reply.Reason));
    }
    if (Reply.Failure != TXFailure::xfNone)
        throw XRequestError(FDisplayName, Request, Reply);
    return Reply.Value;
}

/// XkbUseExtension, which every other XKB request needs before it, where it
/// has not been sent yet.
void TX11Keyboard::AskXkbVersion()
{
    if (!FXkbTaken && !FXkbUse)
        FXkbUse = FConnection->XkbUseExtension();
}

/// Whether the server takes this client's XKB version, once AskXkbVersion
/// has sent it; where it does not, the core protocol is all there is.
bool TX11Keyboard::UseXkb()
{
    if (FXkbUse) {
        FXkbTaken = Take(FConnection->XkbUseExtensionReply(*FXkbUse), "XkbUseExtension");
        FXkbUse.reset();
        if (!FXkbTaken) {
            FXkb = false;
            FRead = TRead::rdCore;
        }
    }
    return FXkbTaken;
}

/// The modifiers read as FRead says, from XKB's read already on its way
/// where there is one; the requests Put sent are checked with it.
unsigned TX11Keyboard::ReadState()
{
    if (!FStateRead && FRead == TRead::rdXkb) {
        AskXkbVersion();
        FStateRead = FConnection->XkbGetState();
        // A server that does not take the version leaves the core state.
        if (!UseXkb())
            FStateRead.reset();
    }
    // XKB's state is on its way exactly where FRead says to read it.
    unsigned Mods = 0;
    if (FStateRead) {
        const TXkbGetStateCookie Read = *FStateRead;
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

bool TX11Keyboard::IsOn(TKeyType Key)
{
    const TLockKey Lock = KeyOf(Key);
    if (FRead == TRead::rdFirst) {
        FRead = FXkb ? TRead::rdXkb : TRead::rdCore;
        // Locked modifiers are in effect, so the core state answers, unless a
        // key of the modifier is held down: then only XKB's locked state tells.
        // Without XKB there is no other state to ask.
        if (!Lock.bHeld || !FXkb)
            return (FCoreMods & Lock.Mask) == Lock.Mask;
    }
    return (ReadState() & Lock.Mask) == Lock.Mask;
}

void TX11Keyboard::Put(TKeyType Key, bool bOn)
{
    const TLockKey Lock = KeyOf(Key);
    if (FXkb) {
        // The version, the lock and its read-back go out together; the lock
        // holds its state whatever it was, so no read needs to come first.
        AskXkbVersion();
        const TXVoidCookie Latch = FConnection->XkbLatchLockState(Lock.Mask, bOn ? Lock.Mask : 0);
        const TXkbGetStateCookie State = FConnection->XkbGetState();
        if (UseXkb()) {
            FSent.push_back({Latch, "XkbLatchLockState"});
            FStateRead = State;
            FRead = TRead::rdXkb;
            return;
        }
        // A server that does not take the version refuses the lock as well.
    }
    Strike(Lock, Key, bOn);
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
    FRead = TRead::rdCore;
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
