#include "keyboard_x11.h"

#include "keyboard_error.h"
#include "utf8.h"
#include "x_error.h"

#include <utility>

namespace {

// The core protocol's real modifier for Caps Lock, and the keysyms of the lock
// keys, in the order of TKeyType.
constexpr unsigned LockMask = 1U << 1;
constexpr std::uint32_t LockKeysyms[] = {0xffe5 /* Caps_Lock */, 0xff7f /* Num_Lock */, 0xff14 /* Scroll_Lock */};

// A keymap may bind NumLock to any real modifier (Mod2 is only the usual
// choice), so the modifier is found by the virtual modifier's name.
unsigned RealModsNamed(const TVirtualModMasks& Masks, const TVirtualModNames& Names, std::uint32_t Atom)
{
    if (Atom == 0)
        return 0;
    for (std::size_t I = 0; I < Names.size(); ++I) {
        if (Names[I] == Atom)
            return Masks[I];
    }
    return 0;
}

unsigned FirstKeycodeOf(const TKeyboardMapping& Map, std::uint32_t Keysym)
{
    for (std::size_t I = 0; I < Map.Keysyms.size(); ++I) {
        if (Map.Keysyms[I] == Keysym)
            return Map.MinKeycode + static_cast<unsigned>(I / Map.KeysymsPerKeycode);
    }
    return 0;
}

unsigned ModifiersOf(const TModifierMapping& Map, unsigned Keycode)
{
    unsigned Mask = 0;
    for (std::size_t I = 0; I < Map.Keycodes.size(); ++I) {
        if (Map.Keycodes[I] == Keycode)
            Mask |= 1U << (I / Map.KeycodesPerModifier);
    }
    return Mask;
}

}  // namespace

TX11Keyboard::TX11Keyboard(std::unique_ptr<TXConnection> Connection, std::string DisplayName)
    : FConnection(std::move(Connection)),
      FDisplayName(std::move(DisplayName))
{
    // Asked together: the extension, and the atoms of the two names, which
    // the XKB names are compared with instead of fetching each name's text.
    const TXCookie XkbQuery = FConnection->QueryExtension(TXExtension::Xkb);
    const TXCookie NumLockAtom = FConnection->InternAtom("NumLock");
    const TXCookie ScrollLockAtom = FConnection->InternAtom("ScrollLock");
    FWritesState = LearnXkbNames(XkbQuery, NumLockAtom, ScrollLockAtom);
    if (!FWritesState)
        LearnCoreMaps();
}

bool TX11Keyboard::LearnXkbNames(TXCookie XkbQuery, TXCookie NumLockAtom, TXCookie ScrollLockAtom)
{
    if (!Take(FConnection->QueryExtensionReply(XkbQuery), "QueryExtension XKEYBOARD"))
        return false;
    // The first read of the state goes out with the keymap's requests; it is
    // only used where the keymap turns out to name NumLock.
    const TXCookie Use = FConnection->XkbUseExtension();
    const TXCookie Map = FConnection->XkbGetMap();
    const TXCookie Names = FConnection->XkbGetNames();
    const TXCookie State = FConnection->XkbGetState();
    const std::uint32_t NumLock = Take(FConnection->InternAtomReply(NumLockAtom), "InternAtom NumLock");
    const std::uint32_t ScrollLock = Take(FConnection->InternAtomReply(ScrollLockAtom), "InternAtom ScrollLock");
    if (!Take(FConnection->XkbUseExtensionReply(Use), "XkbUseExtension"))
        return false;
    const TVirtualModMasks Masks = Take(FConnection->XkbGetMapReply(Map), "XkbGetMap");
    const TVirtualModNames ModNames = Take(FConnection->XkbGetNamesReply(Names), "XkbGetNames");
    const unsigned NumLockMask = RealModsNamed(Masks, ModNames, NumLock);
    if (NumLockMask == 0)
        return false;
    FKeys[ktCapsLock].Mask = LockMask;
    FKeys[ktNumLock].Mask = NumLockMask;
    FKeys[ktScrollLock].Mask = RealModsNamed(Masks, ModNames, ScrollLock);
    FStateRead = State;
    return true;
}

void TX11Keyboard::LearnCoreMaps()
{
    // A key stroke toggles the state it reads, so two runs at the same moment
    // would both read "off" and both strike; with the server grabbed from
    // before the first read, the second run reads what the first left.
    FConnection->GrabServer();
    FStateRead = FConnection->QueryPointer();
    const TXCookie Keys = FConnection->GetKeyboardMapping();
    const TXCookie Mods = FConnection->GetModifierMapping();
    FXTestQuery = FConnection->QueryExtension(TXExtension::XTest);
    const TKeyboardMapping KeyMap = Take(FConnection->GetKeyboardMappingReply(Keys), "GetKeyboardMapping");
    const TModifierMapping ModMap = Take(FConnection->GetModifierMappingReply(Mods), "GetModifierMapping");
    // Without XKB's names, the lock a key holds is the modifier its key is
    // bound to in the core modifier map.
    for (std::size_t I = 0; I < std::size(LockKeysyms); ++I) {
        TLockKey& Key = FKeys.at(I);
        Key.Keycode = FirstKeycodeOf(KeyMap, LockKeysyms[I]);
        Key.Mask = Key.Keycode != 0 ? ModifiersOf(ModMap, Key.Keycode) : 0;
    }
}

const TX11Keyboard::TLockKey& TX11Keyboard::KeyOf(TKeyType Key) const
{
    const TLockKey& Lock = FKeys.at(Key);
    if (Lock.Mask != 0)
        return Lock;
    const std::u16string Name(LockKeyName(Key));
    if (!FWritesState && Lock.Keycode == 0)
        throw EKeyboardError(u"The keymap of the X display " + Utf8ToText(FDisplayName) + u" has no " + Name + u" key");
    throw EKeyboardError(u"The keymap of the X display " + Utf8ToText(FDisplayName) + u" ties " + Name +
                         u" to no modifier");
}

template <class T> T TX11Keyboard::Take(const TXReply<T>& Reply, const char* Request) const
{
    if (Reply.Failure != TXFailure::None)
        throw XRequestError(FDisplayName, Request, Reply.Failure, Reply.ErrorCode);
    return Reply.Value;
}

bool TX11Keyboard::IsOn(TKeyType Key)
{
    const TLockKey& Lock = KeyOf(Key);
    TXCookie Read = 0;
    if (FStateRead) {
        Read = *FStateRead;
        FStateRead.reset();
    } else {
        Read = FWritesState ? FConnection->XkbGetState() : FConnection->QueryPointer();
    }
    const unsigned Mods = FWritesState ? Take(FConnection->XkbGetStateReply(Read), "XkbGetState")
                                       : Take(FConnection->QueryPointerReply(Read), "QueryPointer");
    // The requests Put sent went before this read, so the server has handled
    // them by now and checking them costs no further round trip.
    std::vector<TSent> Sent;
    Sent.swap(FSent);
    for (const TSent& Request : Sent)
        Take(FConnection->Check(Request.Cookie), Request.Request);
    return (Mods & Lock.Mask) == Lock.Mask;
}

void TX11Keyboard::Put(TKeyType Key, bool bOn)
{
    const TLockKey& Lock = KeyOf(Key);
    if (FWritesState) {
        FSent.push_back({FConnection->XkbLatchLockState(Lock.Mask, bOn ? Lock.Mask : 0), "XkbLatchLockState"});
        return;
    }
    if (!FXTestQuery || !Take(FConnection->QueryExtensionReply(*FXTestQuery), "QueryExtension XTEST")) {
        throw EKeyboardError(u"The X display " + Utf8ToText(FDisplayName) +
                             u" has neither an XKB NumLock modifier nor XTest, so " + std::u16string(LockKeyName(Key)) +
                             u" cannot be switched there");
    }
    FSent.push_back({FConnection->XTestFakeInput(Lock.Keycode, true), "XTestFakeInput"});
    FSent.push_back({FConnection->XTestFakeInput(Lock.Keycode, false), "XTestFakeInput"});
}

std::unique_ptr<TLockKeyboard> OpenX11Keyboard(const std::string& Name)
{
    return std::make_unique<TX11Keyboard>(OpenXConnection(Name), Name);
}
