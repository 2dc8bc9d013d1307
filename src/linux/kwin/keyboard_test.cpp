// KWin's keyboard through a fake of KWin's two protocols, driven by the Linux
// lock-key control as the program drives it: the requests made, in order,
// where the key is struck, and the failures it reports. The fake answers as
// KWin 5.27 was seen to: a stateChanged for each lock key after fetchStates,
// keys dropped without a word where the client has not authenticated, and
// the new states sent after a stroke, before the next round trip's answer.
#include "kwin/keyboard.h"

#include "keyboard_error.h"
#include "keyboard_sources_fake.h"
#include "lock_keys_linux.h"
#include "test_helpers.h"

#include <gtest/gtest.h>

#include <linux/input-event-codes.h>

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr TOfferedGlobal KeyState = {7, 1};
constexpr TOfferedGlobal FakeInput = {9, 4};

/// KWin behind its two protocols, a request a line in Calls. Time passes in
/// a round trip alone, and the keys struck take effect with its answer (a
/// round trip that fails leaves the seat as it was).
class TFakeKWin final : public TKWinCalls {
public:
    std::array<std::optional<TKWinKeyState>, 3> Seat = {ksUnlocked, ksUnlocked, ksUnlocked};  // by TKWinKey
    std::optional<TKWinKey> NotTold;  // a key fetchStates tells nothing of
    bool bStrikesSwitch = true;  // whether an authenticated key switches its lock
    TKWinKeyState AfterStroke = ksLocked;  // what a latched key is once struck
    std::map<int, std::u16string> Fails;  // the error of the round trip of this number, from 1
    int TakesMs = 2;  // ms for a round trip; beyond the deadline, none answers in time
    bool bWithdrawsAtFirstRoundTrip = false;  // both globals removed before the first answer
    TCompositorGlobals Offered = {false, false, KeyState, FakeInput};
    std::vector<std::string>& Calls;
    steady_clock::time_point Now{};

    explicit TFakeKWin(std::vector<std::string>& Log) : Calls(Log) {}
    TFakeKWin(const TFakeKWin&) = delete;
    TFakeKWin& operator=(const TFakeKWin&) = delete;
    ~TFakeKWin() override { Calls.emplace_back("Destroyed"); }

    void Bind() override
    {
        Calls.emplace_back("Bind");
        if (Offered.KeyState.Name == 0 || Offered.FakeInput.Name == 0)
            throw EKeyboardError(u"no longer offered");
        FBound = true;
    }
    void FetchStates() override
    {
        Calls.emplace_back("FetchStates");
        EXPECT_TRUE(FBound);
        FFetched = true;
    }
    void Authenticate(const char* Application, const char* Reason) override
    {
        Calls.push_back(std::string("Authenticate(") + Application + ")");
        EXPECT_TRUE(FBound);
        EXPECT_NE(std::string(Reason), "");
        FAuthenticated = true;
    }
    void KeyboardKey(std::uint32_t Button, std::uint32_t State) override
    {
        Calls.push_back("KeyboardKey(" + std::to_string(Button) + "," + std::to_string(State) + ")");
        EXPECT_TRUE(FBound);
        if (State == 1 && FAuthenticated && bStrikesSwitch)
            FStruck.push_back(Button);
    }
    void RoundTrip(steady_clock::time_point Deadline) override
    {
        Calls.emplace_back("RoundTrip");
        ++FRoundTrips;
        if (const auto Found = Fails.find(FRoundTrips); Found != Fails.end())
            throw EKeyboardError(Found->second);
        if (Now + milliseconds(TakesMs) > Deadline) {
            Now = Deadline;
            throw EKeyboardError(u"The Wayland compositor did not answer within 10 seconds");
        }
        Now += milliseconds(TakesMs);
        if (bWithdrawsAtFirstRoundTrip && FRoundTrips == 1)
            Offered.KeyState = Offered.FakeInput = {};
        // The events that come before the answer: the states fetched, and
        // those that a stroke changed.
        for (const std::uint32_t Button : FStruck) {
            const TKWinKey Key = Button == KEY_CAPSLOCK ? kkCapsLock : Button == KEY_NUMLOCK ? kkNumLock : kkScrollLock;
            std::optional<TKWinKeyState>& State = Seat.at(Key);
            State = State == ksLocked ? ksUnlocked : State == ksUnlocked ? ksLocked : AfterStroke;
            FTold.at(Key) = State;
        }
        FStruck.clear();
        if (FFetched) {
            for (int Key = 0; Key < 3; ++Key) {
                if (NotTold != static_cast<TKWinKey>(Key))
                    FTold.at(Key) = Seat.at(Key);
            }
            FFetched = false;
        }
    }
    std::optional<TKWinKeyState> StateOf(TKWinKey Key) const override { return FTold.at(Key); }
    const TCompositorGlobals& Globals() const override { return Offered; }

private:
    bool FBound = false;
    bool FFetched = false;
    bool FAuthenticated = false;
    int FRoundTrips = 0;
    std::vector<std::uint32_t> FStruck;
    std::array<std::optional<TKWinKeyState>, 3> FTold{};  // what stateChanged has said
};

const std::vector<std::string> Learn = {"Bind", "FetchStates", "RoundTrip"};
const std::vector<std::string> Gone = {"Destroyed"};

std::vector<std::string> Strike(int Button, bool bAuthenticate = true)
{
    std::vector<std::string> Lines;
    if (bAuthenticate)
        Lines.emplace_back("Authenticate(Brimsel)");
    const std::string Code = std::to_string(Button);
    Lines.insert(Lines.end(), {"KeyboardKey(" + Code + ",1)", "KeyboardKey(" + Code + ",0)", "RoundTrip"});
    return Lines;
}

struct TCase {
    const char* Name;
    std::function<void(TFakeKWin&)> Setup;
    TKeyType KeyCode;
    bool bOn;
    std::vector<std::string> Calls;
    std::optional<TKWinKeyState> NumAfter;  // the seat's Num Lock after the run
    std::u16string Error;
};

const std::u16string StillOff = u"Num Lock is still off after switching it on";

// clang-format off
const TCase Cases[] = {
    {"OnWhenOn", [](TFakeKWin& K) { K.Seat[kkNumLock] = ksLocked; }, ktNumLock, true, Join({Learn, Gone}), ksLocked,
     u""},
    {"OffWhenOff", [](TFakeKWin&) {}, ktNumLock, false, Join({Learn, Gone}), ksUnlocked, u""},
    {"OnFromOff", [](TFakeKWin&) {}, ktNumLock, true, Join({Learn, Strike(KEY_NUMLOCK), Gone}), ksLocked, u""},
    {"OffFromOn", [](TFakeKWin& K) { K.Seat[kkNumLock] = ksLocked; }, ktNumLock, false,
     Join({Learn, Strike(KEY_NUMLOCK), Gone}), ksUnlocked, u""},
    // Another lock's state is no reason to strike.
    {"OnWhenOnCapsLockOn", [](TFakeKWin& K) { K.Seat = {ksLocked, ksLocked, ksUnlocked}; }, ktNumLock, true,
     Join({Learn, Gone}), ksLocked, u""},
    {"CapsLockOnFromOff", [](TFakeKWin& K) { K.Seat[kkNumLock] = ksLocked; }, ktCapsLock, true,
     Join({Learn, Strike(KEY_CAPSLOCK), Gone}), ksLocked, u""},
    {"ScrollLockOffFromOn", [](TFakeKWin& K) { K.Seat[kkScrollLock] = ksLocked; }, ktScrollLock, false,
     Join({Learn, Strike(KEY_SCROLLLOCK), Gone}), ksUnlocked, u""},
    // Latched is neither state: both words strike, and the switch is done only once the key is locked or
    // unlocked.
    {"OnFromLatched", [](TFakeKWin& K) { K.Seat[kkNumLock] = ksLatched; }, ktNumLock, true,
     Join({Learn, Strike(KEY_NUMLOCK), Gone}), ksLocked, u""},
    {"OffFromLatched", [](TFakeKWin& K) { K.Seat[kkNumLock] = ksLatched; K.AfterStroke = ksUnlocked; }, ktNumLock,
     false, Join({Learn, Strike(KEY_NUMLOCK), Gone}), ksUnlocked, u""},
    {"LatchedStaysLatched", [](TFakeKWin& K) { K.Seat[kkNumLock] = ksLatched; K.AfterStroke = ksLatched; },
     ktNumLock, true, Join({Learn, Strike(KEY_NUMLOCK), Gone}), ksLatched, StillOff},
    {"LockedFromLatchedIsNotOff", [](TFakeKWin& K) { K.Seat[kkNumLock] = ksLatched; K.AfterStroke = ksLocked; },
     ktNumLock, false, Join({Learn, Strike(KEY_NUMLOCK), Gone}), ksLocked,
     u"Num Lock is still on after switching it off"},
    // The state is read back, not assumed: a stroke KWin drops leaves the key as it was.
    {"StrokeDropped", [](TFakeKWin& K) { K.bStrikesSwitch = false; }, ktNumLock, true,
     Join({Learn, Strike(KEY_NUMLOCK), Gone}), ksUnlocked, StillOff},
    {"StateNotTold", [](TFakeKWin& K) { K.NotTold = kkNumLock; }, ktNumLock, true, Join({Learn, Gone}), ksUnlocked,
     u"KWin did not tell the state of Num Lock in answer to org_kde_kwin_keystate.fetchStates"},
    // Another key's state missing is no matter.
    {"AnotherStateNotTold", [](TFakeKWin& K) { K.NotTold = kkCapsLock; }, ktNumLock, true,
     Join({Learn, Strike(KEY_NUMLOCK), Gone}), ksLocked, u""},
    {"GlobalsGoneBeforeTheBind", [](TFakeKWin& K) { K.Offered.FakeInput = {}; }, ktNumLock, true, Join({{"Bind"}, Gone}),
     ksUnlocked, u"no longer offered"},
    {"GlobalsGoneBeforeTheStroke", [](TFakeKWin& K) { K.bWithdrawsAtFirstRoundTrip = true; }, ktNumLock, true,
     Join({Learn, Gone}), ksUnlocked, u"KWin withdrew org_kde_kwin_fake_input before Brimsel could switch Num Lock"},
    {"GlobalsGoneWithNothingToSwitch", [](TFakeKWin& K) { K.bWithdrawsAtFirstRoundTrip = true; }, ktNumLock, false,
     Join({Learn, Gone}), ksUnlocked, u""},
    {"ProtocolErrorAtTheFetch", [](TFakeKWin& K) { K.Fails[1] = u"refused"; }, ktNumLock, true, Join({Learn, Gone}),
     ksUnlocked, u"refused"},
    {"ProtocolErrorAtTheStroke", [](TFakeKWin& K) { K.Fails[2] = u"refused"; }, ktNumLock, true,
     Join({Learn, Strike(KEY_NUMLOCK), Gone}), ksUnlocked, u"refused"},
    {"DeadlineBeforeTheStates", [](TFakeKWin& K) { K.TakesMs = 20000; }, ktNumLock, true, Join({Learn, Gone}),
     ksUnlocked, u"The Wayland compositor did not answer within 10 seconds"},
    // The bound is the run's: a slow first answer leaves too little for the second.
    {"DeadlineAfterTheStroke", [](TFakeKWin& K) { K.TakesMs = 6000; }, ktNumLock, true,
     Join({Learn, Strike(KEY_NUMLOCK), Gone}), ksUnlocked, u"The Wayland compositor did not answer within 10 seconds"},
};
// clang-format on

void PrintTo(const TCase& Case, std::ostream* Out) { *Out << Case.Name; }

class KWinKeyboardTest : public testing::TestWithParam<TCase> {};

TEST_P(KWinKeyboardTest, CallsAndOutcome)
{
    const TCase& Case = GetParam();
    std::vector<std::string> Calls;
    auto Owned = std::make_unique<TFakeKWin>(Calls);
    TFakeKWin& KWin = *Owned;
    Case.Setup(KWin);
    std::optional<TKWinKeyState> NumAfter;
    std::u16string Error;
    {
        TFakeKeyboardSources Sources(
            std::make_unique<TKWinKeyboard>(std::move(Owned), KWin.Now + std::chrono::seconds(10)), true);
        TLinuxLockKeys LockKeys(Sources);
        Error = KeyboardErrorOf([&] { LockKeys.SetLedState(Case.KeyCode, Case.bOn); });
        NumAfter = KWin.Seat[Case.KeyCode == ktNumLock    ? kkNumLock
                             : Case.KeyCode == ktCapsLock ? kkCapsLock
                                                          : kkScrollLock];
    }
    EXPECT_EQ(Calls, Case.Calls);
    EXPECT_EQ(Error, Case.Error);
    EXPECT_EQ(NumAfter, Case.NumAfter);
}

INSTANTIATE_TEST_SUITE_P(Table, KWinKeyboardTest, testing::ValuesIn(Cases), testing::PrintToStringParamName());

// A second switch on the same keyboard authenticates no more: once is the
// protocol's.
TEST(KWinKeyboard, AuthenticatesOnce)
{
    std::vector<std::string> Calls;
    {
        TKWinKeyboard Keyboard(std::make_unique<TFakeKWin>(Calls),
                               steady_clock::time_point{} + std::chrono::seconds(10));
        Keyboard.LearnStateStrikingIfNeeded(ktNumLock);
        Keyboard.Put(ktNumLock, true);
        Keyboard.Put(ktNumLock, false);
        Keyboard.Put(ktNumLock, false);
        EXPECT_TRUE(Keyboard.IsIn(ktNumLock, false));
    }
    EXPECT_EQ(Calls, Join({Learn, Strike(KEY_NUMLOCK), Strike(KEY_NUMLOCK, false), Gone}));
}

// The states are learned in one step; a read or a switch before it is
// refused before anything is sent.
TEST(KWinKeyboard, ReadOrPutBeforeTheStateIsLearnedIsRefused)
{
    struct TEarlyCase {
        const char* Name;
        std::function<void(TKWinKeyboard&)> Step;
        std::u16string Error;
    };
    const TEarlyCase EarlyCases[] = {
        {"IsOn", [](TKWinKeyboard& K) { (void)K.IsOn(ktNumLock); },
         u"The state of KWin's lock keys was read before it was learned"},
        {"IsIn", [](TKWinKeyboard& K) { (void)K.IsIn(ktNumLock, false); },
         u"The state of KWin's lock keys was read before it was learned"},
        {"Put", [](TKWinKeyboard& K) { K.Put(ktNumLock, true); },
         u"A lock key of KWin was switched before its state was learned"},
    };
    for (const TEarlyCase& Case : EarlyCases) {
        SCOPED_TRACE(Case.Name);
        std::vector<std::string> Calls;
        {
            TKWinKeyboard Keyboard(std::make_unique<TFakeKWin>(Calls), steady_clock::time_point{});
            EXPECT_EQ(KeyboardErrorOf([&] { Case.Step(Keyboard); }), Case.Error);
        }
        EXPECT_EQ(Calls, Gone);
    }
}

TEST(OffersKWinWay, BothGlobalsFakeInputWithKeyboardKey)
{
    struct TOfferCase {
        const char* Name = "";
        TOfferedGlobal KeyState;
        TOfferedGlobal FakeInput;
        bool bOffers = false;
    };
    const TOfferCase OfferCases[] = {
        {"Both", KeyState, FakeInput, true},
        {"FakeInputNewer", KeyState, {9, 5}, true},
        {"FakeInputWithoutKeyboardKey", KeyState, {9, 3}, false},
        {"NoKeyState", {}, FakeInput, false},
        {"NoFakeInput", KeyState, {}, false},
    };
    for (const TOfferCase& Case : OfferCases) {
        SCOPED_TRACE(Case.Name);
        EXPECT_EQ(OffersKWinWay({false, false, Case.KeyState, Case.FakeInput}), Case.bOffers);
    }
}

}  // namespace
