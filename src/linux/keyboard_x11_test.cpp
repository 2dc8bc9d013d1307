// The X11 keyboard through a fake connection: which requests reach the server,
// in what order, and which replies are waited for where, for each keymap and
// starting state, and what a request that fails ends with; driven by the
// Linux lock-key control as the program drives it.
#include "keyboard_x11.h"

#include "given_keyboard.h"
#include "keyboard_error.h"

#include <gtest/gtest.h>

#include <xcb/xproto.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

constexpr unsigned NumLockKeycode = 77;
constexpr unsigned CapsLockKeycode = 66;
constexpr unsigned ScrollLockKeycode = 78;
constexpr std::uint32_t NumLockKeysym = 0xff7f;
constexpr std::uint32_t CapsLockKeysym = 0xffe5;
constexpr std::uint32_t ScrollLockKeysym = 0xff14;
constexpr unsigned Lock = XCB_MOD_MASK_LOCK;
constexpr unsigned Mod1 = XCB_MOD_MASK_1;
constexpr unsigned Mod2 = XCB_MOD_MASK_2;
constexpr unsigned Mod3 = XCB_MOD_MASK_3;
constexpr unsigned Mod4 = XCB_MOD_MASK_4;
constexpr unsigned Mod5 = XCB_MOD_MASK_5;

/// A virtual modifier as a keymap gives it: its name and its real modifiers.
struct TVmod {
    std::string Name;
    unsigned RealMods;
};

/// What the fake server holds, and which request it fails.
struct TServer {
    bool Xkb = true;
    bool XkbUsable = true;  // XkbUseExtension takes the client's version
    bool XTest = true;
    std::vector<TVmod> Vmods;
    // The atoms the server has interned; the names of a keymap loaded
    // earlier stay among them.
    std::map<std::string, std::uint32_t> Atoms{{"Alt", 301},    {"Hyper", 302},   {"LevelThree", 303},
                                               {"NumLck", 304}, {"NumLock", 305}, {"ScrollLock", 306}};
    std::map<std::uint32_t, unsigned> Keycodes{
        {NumLockKeysym, NumLockKeycode}, {CapsLockKeysym, CapsLockKeycode}, {ScrollLockKeysym, ScrollLockKeycode}};
    std::map<unsigned, unsigned> ModifierMap{{NumLockKeycode, Mod2}, {CapsLockKeycode, Lock}};
    unsigned Locked = 0;
    unsigned Core = 0;
    bool StrokeTakesEffect = true;  // false as while the key is held down
    std::string Fail;  // the request that fails, by name, with or without its arguments
    TXFailure FailAs = TXFailure::Refused;
    unsigned FailCode = 0;
};

class TFakeXConnection final : public TXConnection {
public:
    TFakeXConnection(TServer Server, Calls& Log) : FServer(std::move(Server)), FLog(Log) {}

    TXCookie QueryExtension(TXExtension Extension) override
    {
        return Send(Extension == TXExtension::Xkb ? "QueryExtension(XKEYBOARD)" : "QueryExtension(XTEST)");
    }
    TXReply<bool> QueryExtensionReply(TXCookie Cookie) override
    {
        const bool bXkb = Name(Cookie) == "QueryExtension(XKEYBOARD)";
        return Reply(Cookie, bXkb ? FServer.Xkb : FServer.XTest);
    }
    TXCookie InternAtom(const std::string& AtomName) override { return Send("InternAtom(" + AtomName + ")"); }
    TXReply<std::uint32_t> InternAtomReply(TXCookie Cookie) override
    {
        const std::string& Request = Name(Cookie);
        const auto Found = FServer.Atoms.find(Request.substr(11, Request.size() - 12));
        return Reply(Cookie, Found != FServer.Atoms.end() ? Found->second : 0U);
    }
    TXCookie XkbUseExtension() override { return Send("XkbUseExtension"); }
    TXReply<bool> XkbUseExtensionReply(TXCookie Cookie) override { return Reply(Cookie, FServer.XkbUsable); }
    TXCookie XkbGetMap() override { return Send("XkbGetMap"); }
    TXReply<TVirtualModMasks> XkbGetMapReply(TXCookie Cookie) override
    {
        TVirtualModMasks Masks{};
        for (std::size_t I = 0; I < FServer.Vmods.size(); ++I)
            Masks.at(I) = static_cast<std::uint8_t>(FServer.Vmods[I].RealMods);
        return Reply(Cookie, Masks);
    }
    TXCookie XkbGetNames() override { return Send("XkbGetNames"); }
    TXReply<TVirtualModNames> XkbGetNamesReply(TXCookie Cookie) override
    {
        TVirtualModNames Names{};
        for (std::size_t I = 0; I < FServer.Vmods.size(); ++I)
            Names.at(I) = FServer.Atoms.at(FServer.Vmods[I].Name);
        return Reply(Cookie, Names);
    }
    TXCookie XkbGetState() override { return Send("XkbGetState"); }
    TXReply<unsigned> XkbGetStateReply(TXCookie Cookie) override { return Reply(Cookie, FServer.Locked); }
    TXCookie XkbLatchLockState(unsigned AffectModLocks, unsigned ModLocks) override
    {
        const TXCookie Cookie =
            Send("XkbLatchLockState(" + std::to_string(AffectModLocks) + "," + std::to_string(ModLocks) + ")");
        if (!Fails(Name(Cookie))) {
            FServer.Locked = (FServer.Locked & ~AffectModLocks) | (ModLocks & AffectModLocks);
            FServer.Core = FServer.Locked;
        }
        return Cookie;
    }
    TXCookie GrabServer() override { return Send("GrabServer"); }
    TXCookie QueryPointer() override { return Send("QueryPointer"); }
    TXReply<unsigned> QueryPointerReply(TXCookie Cookie) override { return Reply(Cookie, FServer.Core); }
    TXCookie GetKeyboardMapping() override { return Send("GetKeyboardMapping"); }
    TXReply<TKeyboardMapping> GetKeyboardMappingReply(TXCookie Cookie) override
    {
        // Two keysyms a key, the keys from 8 to 255 as a server has them.
        TKeyboardMapping Map{8, 2, std::vector<std::uint32_t>(std::size_t{2} * 248, 0)};
        for (const auto& [Keysym, Keycode] : FServer.Keycodes)
            Map.Keysyms.at((std::size_t{Keycode} - 8) * 2 + 1) = Keysym;
        return Reply(Cookie, Map);
    }
    TXCookie GetModifierMapping() override { return Send("GetModifierMapping"); }
    TXReply<TModifierMapping> GetModifierMappingReply(TXCookie Cookie) override
    {
        // Two keys a modifier; a key's second place is left empty.
        TModifierMapping Map{2, std::vector<std::uint8_t>(16, 0)};
        for (const auto& [Keycode, Mask] : FServer.ModifierMap) {
            for (unsigned Modifier = 0; Modifier < 8; ++Modifier) {
                if ((Mask & (1U << Modifier)) != 0)
                    Map.Keycodes.at(std::size_t{Modifier} * 2) = static_cast<std::uint8_t>(Keycode);
            }
        }
        return Reply(Cookie, Map);
    }
    TXCookie XTestFakeInput(unsigned Keycode, bool bPress) override
    {
        const TXCookie Cookie = Send("XTestFakeInput(" + std::to_string(Keycode) + (bPress ? ",press)" : ",release)"));
        // A stroke toggles the modifiers its key is bound to.
        const auto Found = FServer.ModifierMap.find(Keycode);
        if (!bPress && !Fails(Name(Cookie)) && FServer.StrokeTakesEffect && Found != FServer.ModifierMap.end())
            FServer.Core ^= Found->second;
        return Cookie;
    }
    TXReply<TXDone> Check(TXCookie Cookie) override { return Reply(Cookie, TXDone{}); }

private:
    TXCookie Send(const std::string& Request)
    {
        FLog.push_back(Request);
        FSent.push_back(Request);
        return static_cast<TXCookie>(FSent.size());
    }
    const std::string& Name(TXCookie Cookie) const { return FSent.at(Cookie - 1); }
    bool Fails(const std::string& Request) const
    {
        return !FServer.Fail.empty() && (Request == FServer.Fail || Request.rfind(FServer.Fail + "(", 0) == 0);
    }
    template <class T> TXReply<T> Reply(TXCookie Cookie, T Value)
    {
        FLog.push_back("<" + Name(Cookie));
        if (Fails(Name(Cookie)))
            return {T{}, FServer.FailAs, FServer.FailAs == TXFailure::Refused ? FServer.FailCode : 0};
        return {std::move(Value), TXFailure::None, 0};
    }

    TServer FServer;
    Calls& FLog;
    Calls FSent;
};

// The usual keymap: NumLock on Mod2, Alt on Mod1, ScrollLock unbound.
const std::vector<TVmod> UsualVmods = {{"NumLock", Mod2}, {"Alt", Mod1}, {"LevelThree", Mod5}, {"ScrollLock", 0}};
// A keymap that puts NumLock on Mod4 and something else on Mod2.
const std::vector<TVmod> NumLockOnMod4 = {{"Alt", Mod1}, {"Hyper", Mod2}, {"NumLock", Mod4}};
// No modifier is called NumLock, though one looks like it.
const std::vector<TVmod> NoNumLockName = {{"Alt", Mod1}, {"NumLck", Mod2}};

TServer Server(const std::vector<TVmod>& Vmods, unsigned Locked = 0)
{
    TServer S;
    S.Vmods = Vmods;
    S.Locked = Locked;
    S.Core = Locked;
    return S;
}

TServer WithoutXkb(unsigned Core)
{
    TServer S;
    S.Xkb = false;
    S.Core = Core;
    return S;
}

TServer WithoutXTest(TServer S)
{
    S.XTest = false;
    return S;
}

TServer Failing(TServer S, const std::string& Request, TXFailure As, unsigned Code = 0)
{
    S.Fail = Request;
    S.FailAs = As;
    S.FailCode = Code;
    return S;
}

/// The first Count calls of Part: where a failing reply ends the run.
Calls First(const Calls& Part, std::size_t Count)
{
    return {Part.begin(), Part.begin() + static_cast<std::ptrdiff_t>(Count)};
}

Calls Join(std::initializer_list<Calls> Parts)
{
    Calls All;
    for (const Calls& Part : Parts)
        All.insert(All.end(), Part.begin(), Part.end());
    return All;
}

// The first round trip: the extension and the atoms of the names.
const Calls Ask = {"QueryExtension(XKEYBOARD)", "InternAtom(NumLock)", "InternAtom(ScrollLock)",
                   "<QueryExtension(XKEYBOARD)"};
// The second: XKB's virtual modifiers, their names and the state, together.
const Calls AskXkb = {
    "XkbUseExtension",         "XkbGetMap",        "XkbGetNames", "XkbGetState", "<InternAtom(NumLock)",
    "<InternAtom(ScrollLock)", "<XkbUseExtension", "<XkbGetMap",  "<XkbGetNames"};
// On the stroke path: the server grabbed before the first read, and the core maps.
const Calls AskCore = {"GrabServer",         "QueryPointer",          "GetKeyboardMapping",
                       "GetModifierMapping", "QueryExtension(XTEST)", "<GetKeyboardMapping",
                       "<GetModifierMapping"};
const Calls StateSetup = Join({Ask, AskXkb});
const Calls StrokeSetup = Join({Ask, AskXkb, AskCore});
const Calls StrokeSetupNoXkb = Join({Ask, AskCore});
const Calls ReadState = {"<XkbGetState"};
const Calls ReadCore = {"<QueryPointer"};

/// The lock written, then read back; the write is checked after the read.
Calls Latch(unsigned Affect, unsigned Values)
{
    const std::string Request = "XkbLatchLockState(" + std::to_string(Affect) + "," + std::to_string(Values) + ")";
    return {Request, "XkbGetState", "<XkbGetState", "<" + Request};
}

/// The key struck, then the core state read back.
Calls Stroke(unsigned Keycode)
{
    const std::string Press = "XTestFakeInput(" + std::to_string(Keycode) + ",press)";
    const std::string Release = "XTestFakeInput(" + std::to_string(Keycode) + ",release)";
    return {"<QueryExtension(XTEST)", Press, Release, "QueryPointer", "<QueryPointer", "<" + Press, "<" + Release};
}

struct TCase {
    const char* Name;
    TServer Server;
    TKeyType KeyCode;
    bool bOn;
    Calls Expected;
    std::u16string Error;  // the message raised, empty for none
};

// The rows are broken by hand, so that each case still reads as one row.
// clang-format off
const TCase Cases[] = {
    // The state is written where the keymap names NumLock; XTest is not even asked for.
    {"OnFromOff", Server(UsualVmods), ktNumLock, true, Join({StateSetup, ReadState, Latch(Mod2, Mod2)}), u""},
    {"OnWhenOnSendsNothing", Server(UsualVmods, Mod2), ktNumLock, true, Join({StateSetup, ReadState}), u""},
    {"OffFromOn", Server(UsualVmods, Mod2), ktNumLock, false, Join({StateSetup, ReadState, Latch(Mod2, 0)}), u""},
    {"OffWhenOffSendsNothing", Server(UsualVmods), ktNumLock, false, Join({StateSetup, ReadState}), u""},
    {"CapsLockLockedIsNotTouched", Server(UsualVmods, Lock), ktNumLock, true,
     Join({StateSetup, ReadState, Latch(Mod2, Mod2)}), u""},
    {"NumLockOnMod4IsFoundByName", Server(NumLockOnMod4), ktNumLock, true,
     Join({StateSetup, ReadState, Latch(Mod4, Mod4)}), u""},
    {"Mod2LockedIsNotNumLockWhenNumLockIsMod4", Server(NumLockOnMod4, Mod2), ktNumLock, false,
     Join({StateSetup, ReadState}), u""},
    {"Mod4LockedIsNumLockWhenNumLockIsMod4", Server(NumLockOnMod4, Mod4), ktNumLock, false,
     Join({StateSetup, ReadState, Latch(Mod4, 0)}), u""},
    {"CapsLockIsTheLockModifier", Server(UsualVmods, Mod2), ktCapsLock, true,
     Join({StateSetup, ReadState, Latch(Lock, Lock)}), u""},
    {"ScrollLockWithoutARealModifierIsAnError", Server(UsualVmods), ktScrollLock, true, StateSetup,
     u"The keymap of the X display :9 ties Scroll Lock to no modifier"},
    {"ScrollLockByItsName", Server({{"NumLock", Mod2}, {"ScrollLock", Mod3}}), ktScrollLock, true,
     Join({StateSetup, ReadState, Latch(Mod3, Mod3)}), u""},
    // Where XKB cannot name the modifier, the key is struck through XTest.
    {"NoNumLockNameStrikesKey", Server(NoNumLockName), ktNumLock, true,
     Join({StrokeSetup, ReadCore, Stroke(NumLockKeycode)}), u""},
    {"NumLockNameBoundToNothingStrikesKey", Server({{"NumLock", 0}}), ktNumLock, true,
     Join({StrokeSetup, ReadCore, Stroke(NumLockKeycode)}), u""},
    {"NoNumLockAtomStrikesKey",
     [] { TServer S = Server(NoNumLockName); S.Atoms.erase("NumLock"); return S; }(), ktNumLock, true,
     Join({StrokeSetup, ReadCore, Stroke(NumLockKeycode)}), u""},
    {"XkbVersionNotTakenStrikesKey", [] { TServer S = Server(UsualVmods); S.XkbUsable = false; return S; }(),
     ktNumLock, true, Join({Ask, First(AskXkb, 7), AskCore, ReadCore, Stroke(NumLockKeycode)}), u""},
    {"NoXkbStrikesKey", WithoutXkb(0), ktNumLock, true, Join({StrokeSetupNoXkb, ReadCore, Stroke(NumLockKeycode)}), u""},
    {"NoXkbOnWhenOnStrikesNothing", WithoutXkb(Mod2), ktNumLock, true, Join({StrokeSetupNoXkb, ReadCore}), u""},
    {"NoXkbOffFromOn", WithoutXkb(Mod2 | Lock), ktNumLock, false,
     Join({StrokeSetupNoXkb, ReadCore, Stroke(NumLockKeycode)}), u""},
    {"NoXkbOtherModifierIsNotNumLock", WithoutXkb(Mod4), ktNumLock, false, Join({StrokeSetupNoXkb, ReadCore}), u""},
    {"NoXTestWhenAlreadyOnIsASuccess", WithoutXTest(WithoutXkb(Mod2)), ktNumLock, true,
     Join({StrokeSetupNoXkb, ReadCore}), u""},
    {"NoXTestIsAnError", WithoutXTest(Server(NoNumLockName)), ktNumLock, true,
     Join({StrokeSetup, ReadCore, {"<QueryExtension(XTEST)"}}),
     u"The X display :9 has neither an XKB NumLock modifier nor XTest, so Num Lock cannot be switched there"},
    // No switch is reported done that is not.
    {"NumLockBoundToNoModifierIsAnError",
     [] { TServer S = Server({{"NumLock", 0}}); S.ModifierMap.erase(NumLockKeycode); return S; }(), ktNumLock, true,
     StrokeSetup, u"The keymap of the X display :9 ties Num Lock to no modifier"},
    {"NoNumLockKeyIsAnError",
     [] { TServer S = Server(NoNumLockName); S.Keycodes.erase(NumLockKeysym); return S; }(), ktNumLock, true,
     StrokeSetup, u"The keymap of the X display :9 has no Num Lock key"},
    {"StrokeWithoutEffectIsAnError",
     [] { TServer S = Server(NoNumLockName, Mod2); S.StrokeTakesEffect = false; return S; }(), ktNumLock, false,
     Join({StrokeSetup, ReadCore, Stroke(NumLockKeycode)}), u"Num Lock is still on after switching it off"},
    // Each request that can fail, and what the run then says.
    {"QueryExtensionLost", Failing(Server(UsualVmods), "QueryExtension(XKEYBOARD)", TXFailure::Lost), ktNumLock, true,
     Ask, u"The connection to the X display :9 was lost, waiting for QueryExtension XKEYBOARD"},
    {"InternAtomNumLockRefused", Failing(Server(UsualVmods), "InternAtom(NumLock)", TXFailure::Refused, 11), ktNumLock,
     true, Join({Ask, First(AskXkb, 5)}),
     u"The X display :9 refused InternAtom NumLock: BadAlloc (X error 11)"},
    {"InternAtomScrollLockRefused", Failing(Server(UsualVmods), "InternAtom(ScrollLock)", TXFailure::Refused, 11),
     ktNumLock, true, Join({Ask, First(AskXkb, 6)}),
     u"The X display :9 refused InternAtom ScrollLock: BadAlloc (X error 11)"},
    {"XkbUseExtensionRefused", Failing(Server(UsualVmods), "XkbUseExtension", TXFailure::Refused, 17), ktNumLock, true,
     Join({Ask, First(AskXkb, 7)}),
     u"The X display :9 refused XkbUseExtension: BadImplementation (X error 17)"},
    {"XkbGetMapRefused", Failing(Server(UsualVmods), "XkbGetMap", TXFailure::Refused, 16), ktNumLock, true,
     Join({Ask, First(AskXkb, 8)}), u"The X display :9 refused XkbGetMap: BadLength (X error 16)"},
    {"XkbGetNamesExtensionError", Failing(Server(UsualVmods), "XkbGetNames", TXFailure::Refused, 137), ktNumLock, true,
     StateSetup, u"The X display :9 refused XkbGetNames: X error 137"},
    {"XkbGetStateTimedOut", Failing(Server(UsualVmods), "XkbGetState", TXFailure::TimedOut), ktNumLock, true,
     Join({StateSetup, ReadState}), u"The X display :9 did not answer within 5 s"},
    {"XkbLatchLockStateRefused", Failing(Server(UsualVmods), "XkbLatchLockState", TXFailure::Refused, 2), ktNumLock,
     true, Join({StateSetup, ReadState, Latch(Mod2, Mod2)}),
     u"The X display :9 refused XkbLatchLockState: BadValue (X error 2)"},
    {"QueryPointerRefused", Failing(Server(NoNumLockName), "QueryPointer", TXFailure::Refused, 3), ktNumLock, true,
     Join({StrokeSetup, ReadCore}), u"The X display :9 refused QueryPointer: BadWindow (X error 3)"},
    {"GetKeyboardMappingRefused", Failing(Server(NoNumLockName), "GetKeyboardMapping", TXFailure::Refused, 2),
     ktNumLock, true, Join({StateSetup, First(AskCore, 6)}),
     u"The X display :9 refused GetKeyboardMapping: BadValue (X error 2)"},
    {"GetModifierMappingLost", Failing(Server(NoNumLockName), "GetModifierMapping", TXFailure::Lost), ktNumLock, true,
     StrokeSetup, u"The connection to the X display :9 was lost, waiting for GetModifierMapping"},
    {"QueryExtensionXTestLost", Failing(Server(NoNumLockName), "QueryExtension(XTEST)", TXFailure::Lost), ktNumLock,
     true, Join({StrokeSetup, ReadCore, {"<QueryExtension(XTEST)"}}),
     u"The connection to the X display :9 was lost, waiting for QueryExtension XTEST"},
    {"XTestFakeInputRefused", Failing(Server(NoNumLockName), "XTestFakeInput", TXFailure::Refused, 2), ktNumLock, true,
     Join({StrokeSetup, ReadCore, First(Stroke(NumLockKeycode), 6)}),
     u"The X display :9 refused XTestFakeInput: BadValue (X error 2)"},
};
// clang-format on

void PrintTo(const TCase& Case, std::ostream* Out) { *Out << Case.Name; }

class X11KeyboardTest : public testing::TestWithParam<TCase> {};

TEST_P(X11KeyboardTest, RequestsInOrder)
{
    const TCase& Case = GetParam();
    Calls Log;
    std::u16string Error;
    try {
        TGivenKeyboard Sources(
            std::make_unique<TX11Keyboard>(std::make_unique<TFakeXConnection>(Case.Server, Log), ":9"));
        TLinuxLockKeys LockKeys(Sources);
        LockKeys.SetLedState(Case.KeyCode, Case.bOn);
    } catch (const EKeyboardError& E) {
        Error = E.Message();
    }

    EXPECT_EQ(Log, Case.Expected);
    EXPECT_EQ(Error, Case.Error);
}

INSTANTIATE_TEST_SUITE_P(Table, X11KeyboardTest, testing::ValuesIn(Cases), testing::PrintToStringParamName());

TEST(X11Keyboard, StrokeUsesTheNumLockKeysKeycode)
{
    TServer S = Server(NoNumLockName);
    S.Keycodes[NumLockKeysym] = 200;
    S.ModifierMap = {{200, Mod3}};
    S.Core = Mod3;
    Calls Log;
    TGivenKeyboard Sources(std::make_unique<TX11Keyboard>(std::make_unique<TFakeXConnection>(S, Log), ":9"));
    TLinuxLockKeys LockKeys(Sources);

    LockKeys.SetLedState(ktNumLock, false);

    EXPECT_EQ(Log, Join({StrokeSetup, ReadCore, Stroke(200)}));
}

}  // namespace
