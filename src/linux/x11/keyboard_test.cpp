// The X11 keyboard through a fake connection: which requests share each round
// trip with the server, for each keymap and starting state, what the lock is
// left as, and what a request that fails ends with; driven by the Linux
// lock-key control as the program drives it.
#include "x11/keyboard.h"

#include "keyboard_sources_fake.h"
#include "test_helpers.h"

#include <gtest/gtest.h>

#include <xcb/xproto.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

using TCalls = std::vector<std::string>;

constexpr unsigned NumLockKeycode = 77;
constexpr unsigned CapsLockKeycode = 66;
constexpr unsigned ScrollLockKeycode = 78;
constexpr unsigned ShiftKeycode = 50;
constexpr unsigned EscapeKeycode = 9;
constexpr std::uint32_t NumLockKeysym = 0xff7f;
constexpr std::uint32_t CapsLockKeysym = 0xffe5;
constexpr std::uint32_t ScrollLockKeysym = 0xff14;
constexpr unsigned Shift = XCB_MOD_MASK_SHIFT;
constexpr unsigned Lock = XCB_MOD_MASK_LOCK;
constexpr unsigned Mod2 = XCB_MOD_MASK_2;
constexpr unsigned Mod3 = XCB_MOD_MASK_3;
constexpr unsigned Mod4 = XCB_MOD_MASK_4;
constexpr unsigned Mod5 = XCB_MOD_MASK_5;
constexpr unsigned AltGrKeycode = 108;
constexpr std::uint32_t NumLockAtom = 301;
constexpr std::size_t NumLockIndex = 4;
constexpr unsigned BadAccess = 10;

/// A keysym on a key: the key, and the level it stands at (0 for the first).
struct TKeysym {
    unsigned Keycode;
    std::uint32_t Keysym;
    unsigned Level;
};

/// What the fake server holds, and which request it fails.
struct TServer {
    bool Xkb = true;
    bool XkbUsable = true;  // XkbUseExtension takes the client's version
    bool XTest = true;
    bool XTestLoads = true;  // the library that strikes keys can be loaded
    std::vector<TKeysym> Keysyms{{NumLockKeycode, NumLockKeysym, 0},
                                 {CapsLockKeycode, CapsLockKeysym, 0},
                                 {ScrollLockKeycode, ScrollLockKeysym, 0}};
    std::map<unsigned, unsigned> ModifierMap{{NumLockKeycode, Mod2}, {CapsLockKeycode, Lock}, {ShiftKeycode, Shift}};
    unsigned Locked = 0;
    bool NumLockName = true;  // a virtual modifier is named NumLock
    // Its real modifiers where set; else, as the server derives them, those
    // of every key with Num_Lock at its first level.
    std::optional<unsigned> NumLockMods;
    unsigned Internal = 0;  // the InternalMods control: locked, but kept from the core state
    unsigned InEffect = 0;  // latched, or held by a key outside the core map: in effect, not locked
    std::set<unsigned> Down;  // the keys held down; their modifiers are in effect, not locked
    bool StrokeTakesEffect = true;  // false as when another client holds the key
    std::optional<unsigned> LockedByAnotherRun;  // the locks another run leaves before this one's grab
    std::string Fail;  // the request that fails, by name, with or without its arguments
    TXFailure FailAs = TXFailure::xfRefused;
    unsigned FailCode = 0;
    unsigned XkbFirstError = 0;  // as QueryExtension gave it, told with an X error
    std::string FailReason;  // what does not add up, where FailAs is xfMalformed
};

/// What a run did: the requests of each round trip, sorted (their order
/// within one does not matter), those queued but never sent, and the locked
/// modifiers the server was left with.
struct TLog {
    std::vector<TCalls> RoundTrips;
    TCalls Unsent;
    unsigned Locked = 0;
};

// A reply is read only with a cookie of its own request's: two requests
// whose replies are alike (the core state and XKB's) do not share a cookie.
static_assert(!std::is_convertible_v<TXQueryPointerCookie, TXkbGetStateCookie> &&
              !std::is_convertible_v<TXkbGetStateCookie, TXQueryPointerCookie>);

class TFakeXConnection final : public TXConnection {
public:
    TFakeXConnection(TServer Server, TLog& Log) : FServer(std::move(Server)), FLog(Log) {}
    TFakeXConnection(const TFakeXConnection&) = delete;
    TFakeXConnection& operator=(const TFakeXConnection&) = delete;
    ~TFakeXConnection() override
    {
        for (const unsigned Id : FPending)
            FLog.Unsent.push_back(Name(Id));
        FLog.Locked = FServer.Locked;
    }

    TXQueryExtensionCookie QueryExtension(TXExtension Extension) override
    {
        return {Send(Extension == TXExtension::xeXkb ? "QueryExtension(XKEYBOARD)" : "QueryExtension(XTEST)")};
    }
    TXReply<bool> QueryExtensionReply(TXQueryExtensionCookie Cookie) override
    {
        if (Name(Cookie.Id) == "QueryExtension(XKEYBOARD)")
            return Reply(Cookie, FServer.Xkb);
        if (!FServer.XTestLoads) {
            TXReply<bool> NotLoaded;
            NotLoaded.Failure = TXFailure::xfNoLibrary;
            NotLoaded.Reason = "libxcb-xtest.so.0: cannot open shared object file";
            return NotLoaded;
        }
        return Reply(Cookie, FServer.XTest);
    }
    TXGetKeyboardMappingCookie GetKeyboardMapping() override { return {Send("GetKeyboardMapping")}; }
    TXReply<TKeyboardMapping> GetKeyboardMappingReply(TXGetKeyboardMappingCookie Cookie) override
    {
        // The keys from 8 to 255 as a server has them, as the reader gives
        // them: a keysym at another level than the first is not seen.
        TKeyboardMapping Map{8, std::vector<std::uint32_t>(248, 0)};
        for (const TKeysym& Key : FServer.Keysyms) {
            if (Key.Level == 0)
                Map.FirstKeysyms.at(Key.Keycode - Map.MinKeycode) = Key.Keysym;
        }
        return Reply(Cookie, Map);
    }
    TXGetModifierMappingCookie GetModifierMapping() override { return {Send("GetModifierMapping")}; }
    TXReply<TModifierMapping> GetModifierMappingReply(TXGetModifierMappingCookie Cookie) override
    {
        // Three keys a modifier, in the order of the keycodes.
        TModifierMapping Map{3, std::vector<std::uint8_t>(24, 0)};
        std::vector<std::size_t> Used(8, 0);
        for (const auto& [Keycode, Mask] : FServer.ModifierMap) {
            for (unsigned Modifier = 0; Modifier < 8; ++Modifier) {
                if ((Mask & (1U << Modifier)) != 0)
                    Map.Keycodes.at(std::size_t{Modifier} * 3 + Used.at(Modifier)++) =
                        static_cast<std::uint8_t>(Keycode);
            }
        }
        return Reply(Cookie, Map);
    }
    TXQueryPointerCookie QueryPointer() override { return {Send("QueryPointer")}; }
    TXReply<unsigned> QueryPointerReply(TXQueryPointerCookie Cookie) override
    {
        unsigned InEffect = (FServer.Locked & ~FServer.Internal) | FServer.InEffect;
        for (const unsigned Keycode : FServer.Down)
            InEffect |= ModifiersOf(Keycode);
        return Reply(Cookie, InEffect);
    }
    TXQueryKeymapCookie QueryKeymap() override { return {Send("QueryKeymap")}; }
    TXReply<TKeysDown> QueryKeymapReply(TXQueryKeymapCookie Cookie) override
    {
        TKeysDown Keys{};
        for (const unsigned Keycode : FServer.Down)
            Keys.at(Keycode / 8) |= static_cast<std::uint8_t>(1U << (Keycode % 8));
        return Reply(Cookie, Keys);
    }
    TXkbUseExtensionCookie XkbUseExtension() override { return {Send("XkbUseExtension")}; }
    TXReply<bool> XkbUseExtensionReply(TXkbUseExtensionCookie Cookie) override
    {
        return Reply(Cookie, FServer.XkbUsable);
    }
    TXInternAtomCookie InternAtom(const char* Name) override { return {Send("InternAtom(" + std::string(Name) + ")")}; }
    TXReply<std::uint32_t> InternAtomReply(TXInternAtomCookie Cookie) override
    {
        const bool bNumLock = Name(Cookie.Id) == "InternAtom(NumLock)";
        return Reply(Cookie, bNumLock && FServer.NumLockName ? NumLockAtom : std::uint32_t{0});
    }
    TXkbGetNamesCookie XkbGetNames() override { return {Send("XkbGetNames")}; }
    TXReply<TXkbVirtualModNames> XkbGetNamesReply(TXkbGetNamesCookie Cookie) override
    {
        if (!FServer.XkbUsable)
            return Refused<TXkbVirtualModNames>(Cookie, BadAccess);
        TXkbVirtualModNames Names{};
        Names.at(0) = NumLockAtom + 1;  // some other modifier's name
        if (FServer.NumLockName)
            Names.at(NumLockIndex) = NumLockAtom;
        return Reply(Cookie, Names);
    }
    TXkbGetMapCookie XkbGetMap() override { return {Send("XkbGetMap")}; }
    TXReply<TXkbVirtualMods> XkbGetMapReply(TXkbGetMapCookie Cookie) override
    {
        if (!FServer.XkbUsable)
            return Refused<TXkbVirtualMods>(Cookie, BadAccess);
        unsigned NumLock = 0;
        for (const TKeysym& Key : FServer.Keysyms) {
            if (Key.Keysym == NumLockKeysym && Key.Level == 0)
                NumLock |= ModifiersOf(Key.Keycode);
        }
        TXkbVirtualMods Mods{};
        Mods.at(0) = Mod3;
        Mods.at(NumLockIndex) = static_cast<std::uint8_t>(FServer.NumLockMods.value_or(NumLock));
        return Reply(Cookie, Mods);
    }
    // The state as it was when the server took the request, as a server
    // answers it in order with the requests around it.
    TXkbGetStateCookie XkbGetState() override
    {
        const TXkbGetStateCookie Cookie = {Send("XkbGetState")};
        FStateAt[Cookie.Id] = FServer.Locked;
        return Cookie;
    }
    TXReply<unsigned> XkbGetStateReply(TXkbGetStateCookie Cookie) override
    {
        return FServer.XkbUsable ? Reply(Cookie, FStateAt.at(Cookie.Id)) : Refused<unsigned>(Cookie, BadAccess);
    }
    TXVoidCookie XkbLatchLockState(unsigned AffectModLocks, unsigned ModLocks) override
    {
        const TXVoidCookie Cookie = {
            Send("XkbLatchLockState(" + std::to_string(AffectModLocks) + "," + std::to_string(ModLocks) + ")")};
        // A client whose XkbUseExtension failed may make no other XKB request.
        if (!Fails(Name(Cookie.Id)) && FServer.XkbUsable && !Fails("XkbUseExtension"))
            FServer.Locked = (FServer.Locked & ~AffectModLocks) | (ModLocks & AffectModLocks);
        return Cookie;
    }
    TXVoidCookie GrabServer() override
    {
        if (FServer.LockedByAnotherRun)
            FServer.Locked = *FServer.LockedByAnotherRun;
        return {Send("GrabServer")};
    }
    TXVoidCookie XTestStroke(unsigned Keycode) override
    {
        const TXVoidCookie Cookie = {Send("XTestStroke(" + std::to_string(Keycode) + ")")};
        // A stroke toggles the locks its key is bound to.
        if (!Fails(Name(Cookie.Id)) && FServer.StrokeTakesEffect)
            FServer.Locked ^= ModifiersOf(Keycode);
        return Cookie;
    }
    TXReply<TXDone> Check(TXVoidCookie Cookie) override
    {
        if (Name(Cookie.Id).rfind("XkbLatchLockState", 0) == 0 && !FServer.XkbUsable)
            return Refused<TXDone>(Cookie, BadAccess);
        return Reply(Cookie, TXDone{});
    }

private:
    unsigned ModifiersOf(unsigned Keycode) const
    {
        const auto Found = FServer.ModifierMap.find(Keycode);
        return Found != FServer.ModifierMap.end() ? Found->second : 0;
    }
    /// Queues Request: the number its cookie carries, its place in FSent
    /// from 1 on.
    unsigned Send(const std::string& Request)
    {
        FSent.push_back(Request);
        const auto Id = static_cast<unsigned>(FSent.size());
        FPending.push_back(Id);
        return Id;
    }
    const std::string& Name(unsigned Id) const { return FSent.at(Id - 1); }
    bool Fails(const std::string& Request) const
    {
        return !FServer.Fail.empty() && (Request == FServer.Fail || Request.rfind(FServer.Fail + "(", 0) == 0);
    }
    /// A wait for the answer to request Id: where it has not gone out yet,
    /// everything queued goes out with it, and that is one round trip.
    void Wait(unsigned Id)
    {
        if (std::find(FPending.begin(), FPending.end(), Id) == FPending.end())
            return;
        TCalls Trip;
        for (const unsigned Queued : FPending)
            Trip.push_back(Name(Queued));
        std::sort(Trip.begin(), Trip.end());
        FLog.RoundTrips.push_back(Trip);
        FPending.clear();
    }
    template <class T, class TRequest> TXReply<T> Refused(TXCookie<TRequest> Cookie, unsigned Code)
    {
        Wait(Cookie.Id);
        return {{TXFailure::xfRefused, Code, 0, {}}, T{}};
    }
    template <class T, class TRequest> TXReply<T> Reply(TXCookie<TRequest> Cookie, T Value)
    {
        Wait(Cookie.Id);
        if (Fails(Name(Cookie.Id)))
            return {{FServer.FailAs, FServer.FailAs == TXFailure::xfRefused ? FServer.FailCode : 0,
                     FServer.XkbFirstError, FServer.FailReason},
                    T{}};
        return {{TXFailure::xfNone, 0, 0, {}}, std::move(Value)};
    }

    TServer FServer;
    TLog& FLog;
    TCalls FSent;
    std::vector<unsigned> FPending;
    std::map<unsigned, unsigned> FStateAt;  // each XkbGetState's answer, by its cookie
};

/// The server with the locks in Locked, and the keys in Down held down.
TServer Server(unsigned Locked, std::set<unsigned> Down = {})
{
    TServer S;
    S.Locked = Locked;
    S.Down = std::move(Down);
    return S;
}

TServer WithoutXkb(unsigned Locked)
{
    TServer S = Server(Locked);
    S.Xkb = false;
    return S;
}

template <class TChange> TServer With(TServer S, TChange Change)
{
    Change(S);
    return S;
}

TServer Failing(TServer S, const std::string& Request, TXFailure As, unsigned Code = 0)
{
    S.Fail = Request;
    S.FailAs = As;
    S.FailCode = Code;
    return S;
}

TCalls Sorted(TCalls Trip)
{
    std::sort(Trip.begin(), Trip.end());
    return Trip;
}

// The first round trip: the core maps, the core state, the keys down, the names and the extension.
const TCalls First = Sorted({"GetKeyboardMapping", "GetModifierMapping", "InternAtom(NumLock)",
                             "InternAtom(ScrollLock)", "QueryExtension(XKEYBOARD)", "QueryKeymap", "QueryPointer"});
// XKB's round trip: the version, the virtual modifiers' names and real modifiers, the locked state.
const TCalls Xkb = Sorted({"XkbUseExtension", "XkbGetNames", "XkbGetMap", "XkbGetState"});

std::string LatchRequest(unsigned Affect, unsigned Values)
{
    return "XkbLatchLockState(" + std::to_string(Affect) + "," + std::to_string(Values) + ")";
}

/// XKB's round trip with a lock on its way in it, between two reads of the
/// state.
TCalls XkbLocking(unsigned Affect, unsigned Values)
{
    return Sorted(
        {"XkbUseExtension", "XkbGetNames", "XkbGetMap", "XkbGetState", LatchRequest(Affect, Values), "XkbGetState"});
}

/// The lock written and read back in one round trip.
TCalls Latch(unsigned Affect, unsigned Values) { return Sorted({LatchRequest(Affect, Values), "XkbGetState"}); }

// Without XKB: the server grabbed and the state read again under the grab.
const TCalls Grab = Sorted({"GrabServer", "QueryExtension(XTEST)", "QueryPointer"});

/// The key struck, and the core state read back, in one round trip.
TCalls Stroke(unsigned Keycode) { return Sorted({"XTestStroke(" + std::to_string(Keycode) + ")", "QueryPointer"}); }

/// The server with a second Num_Lock key in place of Caps Lock's, at the
/// lower keycode, still bound to Caps Lock's modifier where bBound.
TServer SecondNumLockKey(TServer S, bool bBound)
{
    S.Keysyms.at(1).Keysym = NumLockKeysym;
    if (!bBound)
        S.ModifierMap.erase(CapsLockKeycode);
    return S;
}

struct TCase {
    const char* Name;
    TServer Server;
    TKeyType KeyCode;
    bool bOn;
    std::vector<TCalls> RoundTrips;
    unsigned LockedAfter;
    std::u16string Error;  // the message raised, empty for none
};

// The rows are broken by hand, so that each case still reads as one row.
// clang-format off
const TCase Cases[] = {
    // XKB's state answers in its round trip; a switch locks the lock's modifiers and reads them back.
    {"OnWhenOn", Server(Mod2), ktNumLock, true, {First, XkbLocking(Mod2, Mod2)}, Mod2, u""},
    {"OffWhenOff", Server(0), ktNumLock, false, {First, XkbLocking(Mod2, 0)}, 0, u""},
    {"OnFromOff", Server(0), ktNumLock, true, {First, XkbLocking(Mod2, Mod2)}, Mod2, u""},
    {"OffFromOn", Server(Mod2), ktNumLock, false, {First, XkbLocking(Mod2, 0)}, 0, u""},
    {"CapsLockLockedIsLeftAlone", Server(Lock), ktNumLock, true, {First, XkbLocking(Mod2, Mod2)}, Lock | Mod2, u""},
    {"NumLockKeyOnMod4", With(Server(0), [](TServer& S) { S.ModifierMap[NumLockKeycode] = Mod4; }), ktNumLock, true,
     {First, XkbLocking(Mod4, Mod4)}, Mod4, u""},
    {"Mod2LockedIsNotNumLockWhenTheKeyIsOnMod4",
     With(Server(Mod2), [](TServer& S) { S.ModifierMap[NumLockKeycode] = Mod4; }), ktNumLock, false, {First, XkbLocking(Mod4, 0)}, Mod2, u""},
    {"CapsLockIsTheCapsLockKeysModifier", Server(Mod2), ktCapsLock, true, {First, XkbLocking(Lock, Lock)}, Mod2 | Lock, u""},
    {"ScrollLockKeyBoundToNothingIsAnError", Server(0), ktScrollLock, true, {First, Xkb}, 0,
     u"The keymap of the X display :9 ties Scroll Lock to no modifier"},
    {"ScrollLockKeyOnMod3", With(Server(0), [](TServer& S) { S.ModifierMap[ScrollLockKeycode] = Mod3; }),
     ktScrollLock, true, {First, XkbLocking(Mod3, Mod3)}, Mod3, u""},
    // The lock's modifiers are those the server gives the NumLock virtual modifier, from every key with Num_Lock.
    {"SecondNumLockKeyLocksBothModifiers", SecondNumLockKey(Server(0), true), ktNumLock, true,
     {First, XkbLocking(Mod2 | Lock, Mod2 | Lock)}, Mod2 | Lock, u""},
    {"SecondNumLockKeyBothModifiersOff", SecondNumLockKey(Server(Mod2 | Lock), true), ktNumLock, false,
     {First, XkbLocking(Mod2 | Lock, 0)}, 0, u""},
    {"SecondNumLockKeyOnlyMod2LockedIsSwitchedOn", SecondNumLockKey(Server(Mod2), true), ktNumLock, true,
     {First, XkbLocking(Mod2 | Lock, Mod2 | Lock)}, Mod2 | Lock, u""},
    {"SecondNumLockKeyOnlyMod2LockedIsSwitchedOff", SecondNumLockKey(Server(Mod2), true), ktNumLock, false,
     {First, XkbLocking(Mod2 | Lock, 0)}, 0, u""},
    {"SecondNumLockKeyOnNoModifierLeavesMod2", SecondNumLockKey(Server(0), false), ktNumLock, true,
     {First, XkbLocking(Mod2, Mod2)}, Mod2, u""},
    {"NumLockNameWithoutNumLockKey",
     With(Server(0), [](TServer& S) { S.Keysyms.erase(S.Keysyms.begin()); S.NumLockMods = Mod2; }), ktNumLock, true,
     {First, Xkb, Latch(Mod2, Mod2)}, Mod2, u""},
    {"NumLockNameElsewhereIsTheLock", With(Server(Mod2), [](TServer& S) { S.NumLockMods = Mod4; }), ktNumLock, true,
     {First, XkbLocking(Mod2, Mod2), Latch(Mod2 | Mod4, Mod2 | Mod4)}, Mod2 | Mod4, u""},
    // The core maps' guess goes out with XKB's round trip; where the server's modifiers differ, it is put back.
    {"WrongGuessIsPutBack", With(Server(0), [](TServer& S) { S.NumLockMods = Mod4; }), ktNumLock, true,
     {First, XkbLocking(Mod2, Mod2), Latch(Mod2 | Mod4, Mod4)}, Mod4, u""},
    {"WrongGuessIsPutBackOff", With(Server(Mod2 | Mod4), [](TServer& S) { S.NumLockMods = Mod4; }), ktNumLock, false,
     {First, XkbLocking(Mod2, 0), Latch(Mod2 | Mod4, Mod2)}, Mod2, u""},
    {"NumLockNameOnNoModifierPutsTheGuessBack", With(Server(0), [](TServer& S) { S.NumLockMods = 0; }), ktNumLock,
     true, {First, XkbLocking(Mod2, Mod2), Latch(Mod2, 0)}, 0, u"The keymap of the X display :9 ties Num Lock to no modifier"},
    {"NoNumLockNameKeepsTheKeysModifier",
     With(Server(0), [](TServer& S) { S.NumLockName = false; S.ModifierMap[NumLockKeycode] = Mod4; }), ktNumLock,
     true, {First, XkbLocking(Mod4, Mod4)}, Mod4, u""},
    // Only a key with Num_Lock at its first level is the Num Lock key.
    {"NumLockAtASecondLevelIsNotTheKey",
     With(Server(0), [](TServer& S) { S.NumLockName = false; S.Keysyms.push_back({EscapeKeycode, NumLockKeysym, 1}); S.ModifierMap[EscapeKeycode] = Mod3; }),
     ktNumLock, true, {First, XkbLocking(Mod2, Mod2)}, Mod2, u""},
    {"NumLockOnlyAtASecondLevelIsNoKey",
     With(Server(0), [](TServer& S) { S.Keysyms = {{EscapeKeycode, NumLockKeysym, 1}}; S.ModifierMap[EscapeKeycode] = Mod2; }),
     ktNumLock, true, {First, Xkb}, 0, u"The keymap of the X display :9 has no Num Lock key"},
    // The locked state alone decides: not what a held key, a latch or InternalMods make of the core state.
    {"HeldKeyUnlockedIsSwitchedOn", Server(0, {NumLockKeycode}), ktNumLock, true,
     {First, XkbLocking(Mod2, Mod2)}, Mod2, u""},
    {"HeldKeyLockedIsOn", Server(Mod2, {NumLockKeycode}), ktNumLock, true, {First, XkbLocking(Mod2, Mod2)}, Mod2, u""},
    {"HeldKeyLockedIsSwitchedOff", Server(Mod2, {NumLockKeycode}), ktNumLock, false,
     {First, XkbLocking(Mod2, 0)}, 0, u""},
    {"HeldKeyOfAnotherModifierIsOn", Server(Mod2, {ShiftKeycode}), ktNumLock, true, {First, XkbLocking(Mod2, Mod2)}, Mod2, u""},
    {"InternalModsHidingTheLockIsSwitchedOff", With(Server(Mod2), [](TServer& S) { S.Internal = Mod2; }), ktNumLock,
     false, {First, XkbLocking(Mod2, 0)}, 0, u""},
    {"AltGrHeldOnTheMovedNumLockIsSwitchedOn",
     With(Server(0, {AltGrKeycode}), [](TServer& S) { S.ModifierMap[NumLockKeycode] = Mod5; S.InEffect = Mod5; }),
     ktNumLock, true, {First, XkbLocking(Mod5, Mod5)}, Mod5, u""},
    {"LatchedIsSwitchedOn", With(Server(0), [](TServer& S) { S.InEffect = Mod2; }), ktNumLock, true,
     {First, XkbLocking(Mod2, Mod2)}, Mod2, u""},
    // Without XKB, or where it refuses this client's version, the key is struck.
    {"XkbVersionRefusedStrikesKey", With(Server(0), [](TServer& S) { S.XkbUsable = false; }), ktNumLock, true,
     {First, XkbLocking(Mod2, Mod2), Grab, Stroke(NumLockKeycode)}, Mod2, u""},
    {"NoXkbStrikesKey", WithoutXkb(0), ktNumLock, true, {First, Grab, Stroke(NumLockKeycode)}, Mod2, u""},
    {"NoXkbOnWhenOnStrikesNothing", WithoutXkb(Mod2), ktNumLock, true, {First}, Mod2, u""},
    {"NoXkbOffFromOn", WithoutXkb(Mod2 | Lock), ktNumLock, false, {First, Grab, Stroke(NumLockKeycode)}, Lock, u""},
    {"NoXkbOtherModifierIsNotNumLock", WithoutXkb(Mod4), ktNumLock, false, {First}, Mod4, u""},
    {"NoXkbStrikesTheFirstLevelKey",
     With(WithoutXkb(0), [](TServer& S) { S.Keysyms.push_back({EscapeKeycode, NumLockKeysym, 1}); S.ModifierMap[EscapeKeycode] = Mod2; }),
     ktNumLock, true, {First, Grab, Stroke(NumLockKeycode)}, Mod2, u""},
    {"NoXkbStrikesTheBoundOfTwoKeys", SecondNumLockKey(WithoutXkb(0), false), ktNumLock, true,
     {First, Grab, Stroke(NumLockKeycode)}, Mod2, u""},
    {"NoXkbSwitchedByAnotherRunStrikesNothing",
     With(WithoutXkb(0), [](TServer& S) { S.LockedByAnotherRun = Mod2; }), ktNumLock, true,
     {First, Grab, {"QueryPointer"}}, Mod2, u""},
    {"NoXTestWhenAlreadyOnIsASuccess", With(WithoutXkb(Mod2), [](TServer& S) { S.XTest = false; }), ktNumLock, true,
     {First}, Mod2, u""},
    {"NoXTestIsAnError", With(WithoutXkb(0), [](TServer& S) { S.XTest = false; }), ktNumLock, true, {First, Grab}, 0,
     u"The X display :9 has neither XKB nor XTest, so Num Lock cannot be switched there"},
    {"XTestLibraryMissingIsAnError", With(WithoutXkb(0), [](TServer& S) { S.XTestLoads = false; }), ktNumLock, true,
     {First, Grab}, 0,
     u"Cannot load what QueryExtension XTEST needs on the X display :9: libxcb-xtest.so.0: cannot open shared object file"},
    // Without XKB the core state cannot tell the lock where a key holds the modifier, nor the maps where keys disagree.
    {"NoXkbHeldKeyUnlockedIsAnError", With(WithoutXkb(0), [](TServer& S) { S.Down = {NumLockKeycode}; }), ktNumLock,
     true, {First}, 0,
     u"A key of Num Lock's modifier is held down on the X display :9, which has no XKB to tell whether it is locked"},
    {"XkbVersionRefusedHeldKeyIsAnError",
     With(Server(Mod2, {NumLockKeycode}), [](TServer& S) { S.XkbUsable = false; }), ktNumLock, false, {First, XkbLocking(Mod2, 0)},
     Mod2, u"A key of Num Lock's modifier is held down on the X display :9, which has no XKB to tell whether it is locked"},
    {"NoXkbNumLockKeysOnTwoModifiersIsAnError", SecondNumLockKey(WithoutXkb(0), true), ktNumLock, true, {First}, 0,
     u"The keymap of the X display :9 binds its Num Lock keys to different modifiers"},
    // No switch is reported done that is not.
    {"NumLockKeyBoundToNoModifierIsAnError",
     With(Server(0), [](TServer& S) { S.ModifierMap.erase(NumLockKeycode); }), ktNumLock, true, {First, Xkb}, 0,
     u"The keymap of the X display :9 ties Num Lock to no modifier"},
    {"NoNumLockKeyIsAnError", With(Server(0), [](TServer& S) { S.Keysyms.erase(S.Keysyms.begin()); }), ktNumLock,
     true, {First, Xkb}, 0, u"The keymap of the X display :9 has no Num Lock key"},
    {"StrokeWithoutEffectIsAnError", With(WithoutXkb(Mod2), [](TServer& S) { S.StrokeTakesEffect = false; }),
     ktNumLock, false, {First, Grab, Stroke(NumLockKeycode)}, Mod2, u"Num Lock is still on after switching it off"},
    // Each request that can fail, and what the run then says.
    {"GetKeyboardMappingRefused", Failing(Server(0), "GetKeyboardMapping", TXFailure::xfRefused, 2), ktNumLock, true,
     {First}, 0, u"The X display :9 refused GetKeyboardMapping: BadValue (X error 2)"},
    {"GetModifierMappingLost", Failing(Server(0), "GetModifierMapping", TXFailure::xfLost), ktNumLock, true, {First},
     0, u"The connection to the X display :9 was lost, waiting for GetModifierMapping"},
    {"QueryPointerRefused", Failing(Server(0), "QueryPointer", TXFailure::xfRefused, 3), ktNumLock, true, {First}, 0,
     u"The X display :9 refused QueryPointer: BadWindow (X error 3)"},
    {"QueryKeymapTimedOut", Failing(Server(0), "QueryKeymap", TXFailure::xfTimedOut), ktNumLock, true, {First}, 0,
     u"The X display :9 did not answer within 5 s"},
    {"InternAtomLost", Failing(Server(0), "InternAtom", TXFailure::xfLost), ktNumLock, true, {First}, 0,
     u"The connection to the X display :9 was lost, waiting for InternAtom"},
    {"QueryExtensionXkbLost", Failing(Server(0), "QueryExtension(XKEYBOARD)", TXFailure::xfLost), ktNumLock, true,
     {First}, 0, u"The connection to the X display :9 was lost, waiting for QueryExtension XKEYBOARD"},
    {"XkbUseExtensionRefused", Failing(Server(0), "XkbUseExtension", TXFailure::xfRefused, 17), ktNumLock, true,
     {First, XkbLocking(Mod2, Mod2)}, 0, u"The X display :9 refused XkbUseExtension: BadImplementation (X error 17)"},
    {"XkbGetNamesMalformed",
     With(Failing(Server(0), "XkbGetNames", TXFailure::xfMalformed), [](TServer& S) { S.FailReason = "3 virtual modifier names in 4 bytes"; }),
     ktNumLock, true, {First, XkbLocking(Mod2, Mod2)}, Mod2,
     u"The X display :9 sent a XkbGetNames reply that does not add up (3 virtual modifier names in 4 bytes)"},
    {"XkbGetMapMalformed",
     With(Failing(Server(0), "XkbGetMap", TXFailure::xfMalformed), [](TServer& S) { S.FailReason = "3 virtual modifiers in 0 bytes"; }),
     ktNumLock, true, {First, XkbLocking(Mod2, Mod2)}, Mod2,
     u"The X display :9 sent a XkbGetMap reply that does not add up (3 virtual modifiers in 0 bytes)"},
    {"XkbLatchLockStateRefused", Failing(Server(0), "XkbLatchLockState", TXFailure::xfRefused, 2), ktNumLock, true,
     {First, XkbLocking(Mod2, Mod2)}, 0, u"The X display :9 refused XkbLatchLockState: BadValue (X error 2)"},
    {"XkbLatchLockStateRefusedByXkb",
     With(Failing(Server(0), "XkbLatchLockState", TXFailure::xfRefused, 140), [](TServer& S) { S.XkbFirstError = 140; }),
     ktNumLock, true, {First, XkbLocking(Mod2, Mod2)}, 0,
     u"The X display :9 refused XkbLatchLockState: BadKeyboard (X error 140)"},
    {"GetModifierMappingDoesNotAddUp",
     With(Failing(Server(0), "GetModifierMapping", TXFailure::xfMalformed), [](TServer& S) { S.FailReason = "8 × 255 keycodes in 16 bytes"; }),
     ktNumLock, true, {First}, 0,
     u"The X display :9 sent a GetModifierMapping reply that does not add up (8 × 255 keycodes in 16 bytes)"},
    {"XkbGetStateTimedOut", Failing(Server(0), "XkbGetState", TXFailure::xfTimedOut), ktNumLock, true,
     {First, XkbLocking(Mod2, Mod2)}, Mod2, u"The X display :9 did not answer within 5 s"},
    {"XkbGetStateOfAHeldKeyLost", Failing(Server(0, {NumLockKeycode}), "XkbGetState", TXFailure::xfLost), ktNumLock,
     true, {First, XkbLocking(Mod2, Mod2)}, Mod2, u"The connection to the X display :9 was lost, waiting for XkbGetState"},
    {"QueryExtensionXTestLost", Failing(WithoutXkb(0), "QueryExtension(XTEST)", TXFailure::xfLost), ktNumLock, true,
     {First, Grab}, 0, u"The connection to the X display :9 was lost, waiting for QueryExtension XTEST"},
    {"XTestStrokeRefused", Failing(WithoutXkb(0), "XTestStroke", TXFailure::xfRefused, 2), ktNumLock, true,
     {First, Grab, Stroke(NumLockKeycode)}, 0, u"The X display :9 refused XTestFakeInput: BadValue (X error 2)"},
};
// clang-format on

void PrintTo(const TCase& Case, std::ostream* Out) { *Out << Case.Name; }

class X11KeyboardTest : public testing::TestWithParam<TCase> {};

TEST_P(X11KeyboardTest, RoundTripsAndOutcome)
{
    const TCase& Case = GetParam();
    TLog Log;
    const std::u16string Error = KeyboardErrorOf([&] {
        TFakeKeyboardSources Sources(
            std::make_unique<TX11Keyboard>(std::make_unique<TFakeXConnection>(Case.Server, Log), ":9"));
        TLinuxLockKeys LockKeys(Sources);
        LockKeys.SetLedState(Case.KeyCode, Case.bOn);
    });

    EXPECT_EQ(Log.RoundTrips, Case.RoundTrips);
    EXPECT_EQ(Log.Unsent, TCalls{});
    EXPECT_EQ(Log.Locked, Case.LockedAfter);
    EXPECT_EQ(Error, Case.Error);
}

INSTANTIATE_TEST_SUITE_P(Table, X11KeyboardTest, testing::ValuesIn(Cases), testing::PrintToStringParamName());

// Put without a read before it: the read after it is the read-back, not the
// state the keyboard was made with.
TEST(X11Keyboard, ReadAfterAPutWithoutAReadBeforeItIsTheReadBack)
{
    for (const TServer& S : {Server(0), WithoutXkb(0)}) {
        TLog Log;
        {
            TX11Keyboard Keyboard(std::make_unique<TFakeXConnection>(S, Log), ":9");
            Keyboard.Put(ktNumLock, true);
            EXPECT_TRUE(Keyboard.IsOn(ktNumLock)) << (S.Xkb ? "with XKB" : "without XKB");
        }
        EXPECT_EQ(Log.Locked, Mod2);
    }
}

}  // namespace
