// The X11 keyboard through a fake display: which requests reach the server,
// in what order, for each keymap and starting state, driven by SetLedState as
// the program drives it.
#include "keyboard_x11.h"

#include "keyboard_error.h"
#include "lock_keys.h"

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

// Keycodes for the default keymap below. 77 and 78 fall in the same byte of the held-keys bitmap,
// since 77 / 8 and 78 / 8 are both 9.
constexpr unsigned NumLockKeycode = 77;
constexpr unsigned CapsLockKeycode = 66;
constexpr unsigned ScrollLockKeycode = 78;

/// What the fake server holds.
struct TServer {
    bool Xkb = true;
    bool XTest = true;
    // Left empty, so a server names no NumLock modifier until a test supplies the names.
    TVirtualModifiers Vmods{};
    std::map<unsigned long, unsigned> Keycodes{
        {XK_Num_Lock, NumLockKeycode}, {XK_Caps_Lock, CapsLockKeycode}, {XK_Scroll_Lock, ScrollLockKeycode}};
    // Scroll Lock has a keycode but no entry here, so its modifier mask comes out as 0 and its
    // toggle can never read as on.
    std::map<unsigned, unsigned> ModifierMap{{NumLockKeycode, Mod2Mask}, {CapsLockKeycode, LockMask}};
    // Locked answers the XKB query and Core the core protocol one. They are kept apart because the
    // keyboard uses only one of them, depending on how it switches.
    unsigned Locked = 0;
    unsigned Core = 0;
    TKeysDown Down{};
};

// Answers from a fixed TServer and logs the requests. The log belongs to the test, because the
// keyboard owns the display and destroys it with itself.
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
        // An unknown keysym gives 0, which the keyboard takes to mean that no key carries it.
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
    TKeysDown QueryKeymap() override
    {
        Log("QueryKeymap");
        return FServer.Down;
    }
    void LockModifiers(unsigned Affect, unsigned Values) override
    {
        // Only logged: Locked keeps its value, so the tests judge the request sent and not a state
        // read back afterwards.
        Log("LockModifiers(" + std::to_string(Affect) + "," + std::to_string(Values) + ")");
    }
    void FakeKeyEvent(unsigned Keycode, bool bPress) override
    {
        Log("FakeKeyEvent(" + std::to_string(Keycode) + (bPress ? ",press)" : ",release)"));
    }
    void Flush() override { Log("Flush"); }

private:
    void Log(const std::string& Call) { FLog.push_back(Call); }

    TServer FServer;
    Calls& FLog;
};

// Builds the modifier table from the named entries, in order from slot 0. Named must not be longer
// than the table; slots it does not fill stay value-initialized.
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

// A server with XKB. The locked modifiers are put in Core as well, so the same lock state is seen
// whichever query the keyboard ends up using.
TServer Server(const TVirtualModifiers& Mods, unsigned Locked = 0)
{
    TServer S;
    S.Vmods = Mods;
    S.Locked = Locked;
    S.Core = Locked;
    return S;
}

// Only Core is set, since without XKB the keyboard never asks for the locked modifiers.
TServer WithoutXkb(unsigned Core)
{
    TServer S;
    S.Xkb = false;
    S.Core = Core;
    return S;
}

// Takes a copy, so it can wrap either builder and leave its argument unchanged.
TServer WithoutXTest(TServer S)
{
    S.XTest = false;
    return S;
}

// The log entries of the requests without arguments. They must match the fake's Log calls letter
// for letter.
const std::string Xkb = "QueryXkb";
const std::string XTest = "QueryXTest";
const std::string Vm = "VirtualModifiers";
const std::string Locked = "LockedModifiers";
const std::string Core = "CoreModifiers";
const std::string Keymap = "QueryKeymap";
const std::string Flush = "Flush";

// Spells the entry as the fake does, with masks in decimal: Mod2Mask is 16, so switching it on
// reads LockModifiers(16,16) and off LockModifiers(16,0).
std::string Lock(unsigned Affect, unsigned Values)
{
    return "LockModifiers(" + std::to_string(Affect) + "," + std::to_string(Values) + ")";
}

// One Flush closes the stroke: keybd_event flushes on the release only, so press and release go
// out together.
const Calls NumLockStroke = {"FakeKeyEvent(77,press)", "FakeKeyEvent(77,release)", Flush};

// A is a copy, so the setup lists shared by many rows are not changed.
Calls Join(Calls A, const Calls& B)
{
    A.insert(A.end(), B.begin(), B.end());
    return A;
}

// Platform tells how the lock is switched: 1 where the state is written, 2 where the key is
// struck.
struct TCase {
    const char* Name;
    TServer Server;
    TKeyType KeyCode;
    bool bOn;
    std::uint32_t Platform;
    Calls Expected;
};

// The constructor's own requests, which open each log. A named NumLock ends the search at once;
// names without a usable NumLock lead on to XTest; without XKB the names are not asked for. These
// lists stand above Cases because globals in one file are initialized from top to bottom, and the
// rows copy them.
const Calls StateSetup = {Xkb, Vm};
const Calls StrokeSetup = {Xkb, Vm, XTest};
const Calls StrokeSetupNoXkb = {Xkb, XTest};

// The rows are broken by hand, so that each case still reads as one row.
// clang-format off
const TCase Cases[] = {
    // The state is written where the keymap names NumLock; XTest is not even asked for.
    {"OnFromOff", Server(UsualVmods), ktNumLock, true, 1,
     Join(StateSetup, {Locked, Lock(Mod2Mask, Mod2Mask), Flush})},
    {"OnWhenOnSendsNothing", Server(UsualVmods, Mod2Mask), ktNumLock, true, 1, Join(StateSetup, {Locked})},
    {"OffFromOn", Server(UsualVmods, Mod2Mask), ktNumLock, false, 1,
     Join(StateSetup, {Locked, Lock(Mod2Mask, 0), Flush})},
    {"OffWhenOffSendsNothing", Server(UsualVmods), ktNumLock, false, 1, Join(StateSetup, {Locked})},
    {"CapsLockLockedIsNotTouched", Server(UsualVmods, LockMask), ktNumLock, true, 1,
     Join(StateSetup, {Locked, Lock(Mod2Mask, Mod2Mask), Flush})},
    {"NumLockOnMod4IsFoundByName", Server(NumLockOnMod4), ktNumLock, true, 1,
     Join(StateSetup, {Locked, Lock(Mod4Mask, Mod4Mask), Flush})},
    {"Mod2LockedIsNotNumLockWhenNumLockIsMod4", Server(NumLockOnMod4, Mod2Mask), ktNumLock, false, 1,
     Join(StateSetup, {Locked})},
    {"Mod4LockedIsNumLockWhenNumLockIsMod4", Server(NumLockOnMod4, Mod4Mask), ktNumLock, false, 1,
     Join(StateSetup, {Locked, Lock(Mod4Mask, 0), Flush})},
    {"CapsLockIsTheLockModifier", Server(UsualVmods, Mod2Mask), ktCapsLock, true, 1,
     Join(StateSetup, {Locked, Lock(LockMask, LockMask), Flush})},
    {"ScrollLockWithoutARealModifierIsLeft", Server(UsualVmods), ktScrollLock, true, 1,
     Join(StateSetup, {Locked})},
    {"ScrollLockByItsName",
     Server(Vmods({{"NumLock", Mod2Mask}, {"ScrollLock", Mod3Mask}})), ktScrollLock, true, 1,
     Join(StateSetup, {Locked, Lock(Mod3Mask, Mod3Mask), Flush})},
    // Where XKB cannot name the modifier, the key is struck through XTest.
    {"NoNumLockNameStrikesKey", Server(NoNumLockName), ktNumLock, true, 2,
     Join(StrokeSetup, Join({Core, Keymap}, NumLockStroke))},
    {"NumLockBoundToNothingStrikesKey", Server(Vmods({{"NumLock", 0}})), ktNumLock, true, 2,
     Join(StrokeSetup, Join({Core, Keymap}, NumLockStroke))},
    {"NoXkbStrikesKey", WithoutXkb(0), ktNumLock, true, 2,
     Join(StrokeSetupNoXkb, Join({Core, Keymap}, NumLockStroke))},
    {"NoXkbOnWhenOnStrikesNothing", WithoutXkb(Mod2Mask), ktNumLock, true, 2,
     Join(StrokeSetupNoXkb, {Core, Keymap})},
    {"NoXkbOffFromOn", WithoutXkb(Mod2Mask | LockMask), ktNumLock, false, 2,
     Join(StrokeSetupNoXkb, Join({Core, Keymap}, NumLockStroke))},
    {"NoXkbOtherModifierIsNotNumLock", WithoutXkb(Mod4Mask), ktNumLock, false, 2,
     Join(StrokeSetupNoXkb, {Core, Keymap})},
};
// clang-format on

void PrintTo(const TCase& Case, std::ostream* Out) { *Out << Case.Name; }

// Runs each row on a fresh keyboard, so no mask, keycode or last read carries over.
class X11KeyboardTest : public testing::TestWithParam<TCase> {};

TEST_P(X11KeyboardTest, RequestsInOrder)
{
    const TCase& Case = GetParam();
    Calls Log;
    // The fake writes to Log by reference, so Log must be declared before the keyboard. The server
    // is copied, leaving the row as it was.
    TX11Keyboard Keyboard(std::make_unique<TFakeXDisplay>(Case.Server, Log), ":9");

    SetLedState(Keyboard, Case.KeyCode, Case.bOn);

    EXPECT_EQ(Keyboard.Win32Platform(), Case.Platform);
    // The whole log is compared, so an extra or reordered request fails too. In NoXkbOffFromOn the
    // core state is 16 | 2 = 18; Num Lock's mask 16 is set in it, so the lock counts as on and one
    // stroke is due.
    EXPECT_EQ(Log, Case.Expected);
}

INSTANTIATE_TEST_SUITE_P(Table, X11KeyboardTest, testing::ValuesIn(Cases), testing::PrintToStringParamName());

TEST(X11Keyboard, StateBytesCarryToggleAndHeldBits)
{
    // The keys held down are asked for only where the key is struck; where
    // the state is written, the key's byte is overwritten whole, so the held
    // bit stays clear and costs the server no request.
    struct TRow {
        const char* Name;
        TServer Server;
        // The exact byte expected for each key: 0x01 for the toggle, 0x80 for held down, 0x81 for
        // both.
        std::uint8_t NumLock;
        std::uint8_t CapsLock;
        std::uint8_t ScrollLock;
    };
    // In the first row Num Lock is on and held, 0x01 | 0x80 = 0x81, while Scroll Lock has no
    // modifier and shows only 0x80. In the second Num Lock's mask is Mod4Mask, and the same held
    // keys leave no trace.
    const TRow Rows[] = {
        {"struck (no XKB): toggle and held bits", WithoutXkb(Mod2Mask | LockMask), 0x81, 0x01, 0x80},
        {"written (NumLock on Mod4): toggle bits only", Server(NumLockOnMod4, Mod4Mask | LockMask), 0x01, 0x01, 0x00},
    };
    // Row is a copy, since the held keys are added to its server.
    for (TRow Row : Rows) {
        // The bitmap has one bit per keycode, eight to a byte: 77 is byte 9, bit 5, or 0x20.
        Row.Server.Down[NumLockKeycode / 8] = static_cast<std::uint8_t>(1U << (NumLockKeycode % 8));
        // Scroll Lock's 78 is bit 6 of the same byte, so it is or-ed in, making 0x60. A plain
        // assignment would release Num Lock.
        Row.Server.Down[ScrollLockKeycode / 8] |= static_cast<std::uint8_t>(1U << (ScrollLockKeycode % 8));
        Calls Log;
        TX11Keyboard Keyboard(std::make_unique<TFakeXDisplay>(Row.Server, Log), ":9");
        TKeyboardState KBState;
        // The filler makes a byte left unwritten differ from every expected value.
        KBState.fill(0x55);

        Keyboard.GetKeyboardState(KBState);

        EXPECT_EQ(KBState[0x90], Row.NumLock) << Row.Name << ": Num Lock, on and held";
        EXPECT_EQ(KBState[0x14], Row.CapsLock) << Row.Name << ": Caps Lock, on";
        EXPECT_EQ(KBState[0x91], Row.ScrollLock) << Row.Name << ": Scroll Lock, held, no modifier";
        EXPECT_EQ(KBState[0x41], 0x00) << Row.Name << ": other keys are cleared";
    }
}

// Moves Num Lock to another key and another modifier, so a fixed keycode 77 or a fixed Mod2 would
// fail.
TEST(X11Keyboard, StrokeUsesTheNumLockKeysKeycode)
{
    TServer S = Server(NoNumLockName);
    S.Keycodes[XK_Num_Lock] = 200;
    S.ModifierMap = {{200, Mod3Mask}};
    // Num Lock must count as on here, or switching it off would call for no stroke. The mask is
    // found by going from keysym to keycode 200 and from there to Mod3Mask.
    S.Core = Mod3Mask;
    Calls Log;
    TX11Keyboard Keyboard(std::make_unique<TFakeXDisplay>(S, Log), ":9");

    SetLedState(Keyboard, ktNumLock, false);

    EXPECT_EQ(Log, Join(StrokeSetup, {Core, Keymap, "FakeKeyEvent(200,press)", "FakeKeyEvent(200,release)", Flush}));
    // Map type 0 turns a virtual key into a scan code, and here the X keycode is returned in its
    // place. The call comes after the log check, which covers the switch alone.
    EXPECT_EQ(Keyboard.MapVirtualKeyW(0x90, 0), 200U);
}

// Without a keycode the mask stays 0, so Num Lock reads as off however the modifiers stand.
// keybd_event returns on keycode 0 before it sends or flushes anything.
TEST(X11Keyboard, NoNumLockKeyStrikesNothing)
{
    TServer S = WithoutXkb(0);
    S.Keycodes.erase(XK_Num_Lock);
    Calls Log;
    TX11Keyboard Keyboard(std::make_unique<TFakeXDisplay>(S, Log), ":9");

    SetLedState(Keyboard, ktNumLock, true);

    EXPECT_EQ(Log, Join(StrokeSetupNoXkb, {Core, Keymap}));
}

TEST(X11Keyboard, NeitherXkbNumLockNorXTestIsAnError)
{
    // Covers both ways to miss the NumLock modifier: names without it, and no XKB at all. Each
    // also lacks XTest, so neither way of switching is left.
    for (const TServer& S : {WithoutXTest(Server(NoNumLockName)), WithoutXTest(WithoutXkb(0))}) {
        try {
            Calls Log;
            // The error must come from the constructor, before a keyboard exists that could be
            // asked to switch.
            TX11Keyboard Keyboard(std::make_unique<TFakeXDisplay>(S, Log), ":9");
            ADD_FAILURE() << "no error raised";
        } catch (const EKeyboardError& E) {
            // Only the parts a user needs are checked, so the rest of the message can be reworded
            // without touching this test.
            EXPECT_NE(E.Message().find(u":9"), std::u16string::npos) << "the message names the display";
            EXPECT_NE(E.Message().find(u"XTest"), std::u16string::npos) << "and what was tried";
        }
    }
}

}  // namespace
