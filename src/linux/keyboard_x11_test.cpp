// The X11 keyboard through a fake display: which requests reach the server,
// in what order, for each keymap and starting state, driven by the Linux
// lock-key control as the program drives it.
#include "keyboard_x11.h"

#include "given_keyboard.h"
#include "keyboard_error.h"

#include <gtest/gtest.h>

#include <X11/X.h>
#include <X11/keysym.h>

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

/// What the fake server holds.
struct TServer {
    bool Xkb = true;
    bool XTest = true;
    TVirtualModifiers Vmods{};
    std::map<unsigned long, unsigned> Keycodes{
        {XK_Num_Lock, NumLockKeycode}, {XK_Caps_Lock, CapsLockKeycode}, {XK_Scroll_Lock, ScrollLockKeycode}};
    std::map<unsigned, unsigned> ModifierMap{{NumLockKeycode, Mod2Mask}, {CapsLockKeycode, LockMask}};
    unsigned Locked = 0;
    unsigned Core = 0;
};

class TFakeXDisplay final : public TXDisplay {
public:
    TFakeXDisplay(TServer Server, Calls& Log) : FServer(std::move(Server)), FLog(Log) {}

    bool QueryXkb() override
    {
        Log("QueryXkb");
        return FServer.Xkb;
    }
    bool QueryXTest() override
    {
        Log("QueryXTest");
        return FServer.XTest;
    }
    TVirtualModifiers VirtualModifiers() override
    {
        Log("VirtualModifiers");
        return FServer.Vmods;
    }
    // The keymap and the modifier map are fetched once at most, so these
    // lookups are not logged.
    unsigned KeysymToKeycode(unsigned long Keysym) override
    {
        const auto Found = FServer.Keycodes.find(Keysym);
        return Found != FServer.Keycodes.end() ? Found->second : 0;
    }
    unsigned ModifiersOfKeycode(unsigned Keycode) override
    {
        const auto Found = FServer.ModifierMap.find(Keycode);
        return Found != FServer.ModifierMap.end() ? Found->second : 0;
    }
    unsigned LockedModifiers() override
    {
        Log("LockedModifiers");
        return FServer.Locked;
    }
    unsigned CoreModifiers() override
    {
        Log("CoreModifiers");
        return FServer.Core;
    }
    void LockModifiers(unsigned Affect, unsigned Values) override
    {
        Log("LockModifiers(" + std::to_string(Affect) + "," + std::to_string(Values) + ")");
        FServer.Locked = (FServer.Locked & ~Affect) | (Values & Affect);
    }
    void FakeKeyEvent(unsigned Keycode, bool bPress) override
    {
        Log("FakeKeyEvent(" + std::to_string(Keycode) + (bPress ? ",press)" : ",release)"));
        // A stroke toggles the modifiers its key is bound to.
        const auto Found = FServer.ModifierMap.find(Keycode);
        if (!bPress && Found != FServer.ModifierMap.end())
            FServer.Core ^= Found->second;
    }
    void Flush() override { Log("Flush"); }

private:
    void Log(const std::string& Call) { FLog.push_back(Call); }

    TServer FServer;
    Calls& FLog;
};

TVirtualModifiers Vmods(std::initializer_list<TVirtualModifier> Named)
{
    TVirtualModifiers Mods{};
    std::size_t I = 0;
    for (const TVirtualModifier& Mod : Named)
        Mods[I++] = Mod;
    return Mods;
}

// The usual keymap: NumLock on Mod2, Alt on Mod1, ScrollLock unbound.
const TVirtualModifiers UsualVmods =
    Vmods({{"NumLock", Mod2Mask}, {"Alt", Mod1Mask}, {"LevelThree", Mod5Mask}, {"ScrollLock", 0}});
// A keymap that puts NumLock on Mod4 and something else on Mod2.
const TVirtualModifiers NumLockOnMod4 = Vmods({{"Alt", Mod1Mask}, {"Hyper", Mod2Mask}, {"NumLock", Mod4Mask}});
// No modifier is called NumLock, though one looks like it.
const TVirtualModifiers NoNumLockName = Vmods({{"Alt", Mod1Mask}, {"NumLck", Mod2Mask}});

TServer Server(const TVirtualModifiers& Mods, unsigned Locked = 0)
{
    TServer S;
    S.Vmods = Mods;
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

const std::string Xkb = "QueryXkb";
const std::string XTest = "QueryXTest";
const std::string Vm = "VirtualModifiers";
const std::string Locked = "LockedModifiers";
const std::string Core = "CoreModifiers";
const std::string Flush = "Flush";

std::string Lock(unsigned Affect, unsigned Values)
{
    return "LockModifiers(" + std::to_string(Affect) + "," + std::to_string(Values) + ")";
}

const Calls NumLockStroke = {XTest, "FakeKeyEvent(77,press)", "FakeKeyEvent(77,release)", Flush};

Calls Join(Calls A, const Calls& B)
{
    A.insert(A.end(), B.begin(), B.end());
    return A;
}

struct TCase {
    const char* Name;
    TServer Server;
    TKeyType KeyCode;
    bool bOn;
    Calls Expected;
    std::u16string Error;  // the message raised, empty for none
};

const Calls StateSetup = {Xkb, Vm};
const Calls StrokeSetup = {Xkb, Vm};
const Calls StrokeSetupNoXkb = {Xkb};

// The rows are broken by hand, so that each case still reads as one row.
// clang-format off
const TCase Cases[] = {
    // The state is written where the keymap names NumLock; XTest is not even asked for.
    {"OnFromOff", Server(UsualVmods), ktNumLock, true,
     Join(StateSetup, {Locked, Lock(Mod2Mask, Mod2Mask), Flush, Locked}), u""},
    {"OnWhenOnSendsNothing", Server(UsualVmods, Mod2Mask), ktNumLock, true, Join(StateSetup, {Locked}), u""},
    {"OffFromOn", Server(UsualVmods, Mod2Mask), ktNumLock, false,
     Join(StateSetup, {Locked, Lock(Mod2Mask, 0), Flush, Locked}), u""},
    {"OffWhenOffSendsNothing", Server(UsualVmods), ktNumLock, false, Join(StateSetup, {Locked}), u""},
    {"CapsLockLockedIsNotTouched", Server(UsualVmods, LockMask), ktNumLock, true,
     Join(StateSetup, {Locked, Lock(Mod2Mask, Mod2Mask), Flush, Locked}), u""},
    {"NumLockOnMod4IsFoundByName", Server(NumLockOnMod4), ktNumLock, true,
     Join(StateSetup, {Locked, Lock(Mod4Mask, Mod4Mask), Flush, Locked}), u""},
    {"Mod2LockedIsNotNumLockWhenNumLockIsMod4", Server(NumLockOnMod4, Mod2Mask), ktNumLock, false,
     Join(StateSetup, {Locked}), u""},
    {"Mod4LockedIsNumLockWhenNumLockIsMod4", Server(NumLockOnMod4, Mod4Mask), ktNumLock, false,
     Join(StateSetup, {Locked, Lock(Mod4Mask, 0), Flush, Locked}), u""},
    {"CapsLockIsTheLockModifier", Server(UsualVmods, Mod2Mask), ktCapsLock, true,
     Join(StateSetup, {Locked, Lock(LockMask, LockMask), Flush, Locked}), u""},
    {"ScrollLockWithoutARealModifierIsAnError", Server(UsualVmods), ktScrollLock, true, StateSetup,
     u"The keymap of the X display :9 ties Scroll Lock to no modifier"},
    {"ScrollLockByItsName",
     Server(Vmods({{"NumLock", Mod2Mask}, {"ScrollLock", Mod3Mask}})), ktScrollLock, true,
     Join(StateSetup, {Locked, Lock(Mod3Mask, Mod3Mask), Flush, Locked}), u""},
    // Where XKB cannot name the modifier, the key is struck through XTest.
    {"NoNumLockNameStrikesKey", Server(NoNumLockName), ktNumLock, true,
     Join(StrokeSetup, Join({Core}, Join(NumLockStroke, {Core}))), u""},
    {"NoXkbStrikesKey", WithoutXkb(0), ktNumLock, true,
     Join(StrokeSetupNoXkb, Join({Core}, Join(NumLockStroke, {Core}))), u""},
    {"NoXkbOnWhenOnStrikesNothing", WithoutXkb(Mod2Mask), ktNumLock, true, Join(StrokeSetupNoXkb, {Core}), u""},
    {"NoXkbOffFromOn", WithoutXkb(Mod2Mask | LockMask), ktNumLock, false,
     Join(StrokeSetupNoXkb, Join({Core}, Join(NumLockStroke, {Core}))), u""},
    {"NoXkbOtherModifierIsNotNumLock", WithoutXkb(Mod4Mask), ktNumLock, false, Join(StrokeSetupNoXkb, {Core}), u""},
    {"NoXTestWhenAlreadyOnIsASuccess", WithoutXTest(WithoutXkb(Mod2Mask)), ktNumLock, true,
     Join(StrokeSetupNoXkb, {Core}), u""},
    {"NoXTestIsAnError", WithoutXTest(Server(NoNumLockName)), ktNumLock, true, Join(StrokeSetup, {Core, XTest}),
     u"The X display :9 has neither an XKB NumLock modifier nor XTest, so Num Lock cannot be switched there"},
};
// clang-format on

void PrintTo(const TCase& Case, std::ostream* Out) { *Out << Case.Name; }

class X11KeyboardTest : public testing::TestWithParam<TCase> {};

TEST_P(X11KeyboardTest, RequestsInOrder)
{
    const TCase& Case = GetParam();
    Calls Log;
    TGivenKeyboard Sources(std::make_unique<TX11Keyboard>(std::make_unique<TFakeXDisplay>(Case.Server, Log), ":9"));
    TLinuxLockKeys LockKeys(Sources);

    std::u16string Error;
    try {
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
    S.Keycodes[XK_Num_Lock] = 200;
    S.ModifierMap = {{200, Mod3Mask}};
    S.Core = Mod3Mask;
    Calls Log;
    TGivenKeyboard Sources(std::make_unique<TX11Keyboard>(std::make_unique<TFakeXDisplay>(S, Log), ":9"));
    TLinuxLockKeys LockKeys(Sources);

    LockKeys.SetLedState(ktNumLock, false);

    EXPECT_EQ(Log,
              Join(StrokeSetup, {Core, XTest, "FakeKeyEvent(200,press)", "FakeKeyEvent(200,release)", Flush, Core}));
}

TEST(X11Keyboard, NoNumLockKeyIsAnError)
{
    TServer S = WithoutXkb(0);
    S.Keycodes.erase(XK_Num_Lock);
    Calls Log;
    TGivenKeyboard Sources(std::make_unique<TX11Keyboard>(std::make_unique<TFakeXDisplay>(S, Log), ":9"));
    TLinuxLockKeys LockKeys(Sources);

    EXPECT_THROW(LockKeys.SetLedState(ktNumLock, true), EKeyboardError);
    EXPECT_EQ(Log, StrokeSetupNoXkb) << "nothing is struck";
}

}  // namespace
