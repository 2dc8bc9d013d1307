// The noted keyboard: every step handed on, in order, and each step's error
// given the note, with the note's outside text made terminal-safe as every
// error's is.
#include "noted_keyboard.h"

#include "test_helpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

/// A keyboard that records each step and raises Error at the step named
/// Failing.
class TStepKeyboard final : public TLockKeyboard {
public:
    std::string Failing;
    std::vector<std::string> Calls;

    void LearnStateStrikingIfNeeded(TKeyType /*Key*/) override { Step("Learn"); }
    bool IsOn(TKeyType /*Key*/) override { return Step("IsOn"); }
    bool IsIn(TKeyType /*Key*/, bool bOn) override { return Step("IsIn") == bOn; }
    void Put(TKeyType /*Key*/, bool /*bOn*/) override { Step("Put"); }

private:
    bool Step(const std::string& Name)
    {
        Calls.push_back(Name);
        if (Name == Failing)
            throw EKeyboardError(u"Cannot open /dev/uinput: Permission denied");
        return true;
    }
};

struct TNotedCase {
    const char* Failing;
    std::function<void(TLockKeyboard&)> Run;
};

TEST(NotedKeyboard, HandsEveryStepOnAndNotesEachError)
{
    const TNotedCase Cases[] = {
        {"Learn", [](TLockKeyboard& K) { K.LearnStateStrikingIfNeeded(ktNumLock); }},
        {"IsOn", [](TLockKeyboard& K) { static_cast<void>(K.IsOn(ktNumLock)); }},
        {"IsIn", [](TLockKeyboard& K) { static_cast<void>(K.IsIn(ktNumLock, true)); }},
        {"Put", [](TLockKeyboard& K) { K.Put(ktNumLock, true); }},
    };
    for (const TNotedCase& Case : Cases) {
        SCOPED_TRACE(Case.Failing);
        auto Inner = std::make_unique<TStepKeyboard>();
        TStepKeyboard& Steps = *Inner;
        TNotedKeyboard Keyboard(std::move(Inner), u"GNOME's RemoteDesktop: not\x1b[0m offered");
        // Without a failure each step goes through, with its answer.
        EXPECT_EQ(KeyboardErrorOf([&] { Case.Run(Keyboard); }), u"");
        EXPECT_TRUE(Keyboard.IsIn(ktNumLock, true));
        Steps.Failing = Case.Failing;
        EXPECT_EQ(KeyboardErrorOf([&] { Case.Run(Keyboard); }),
                  u"Cannot open /dev/uinput: Permission denied; GNOME's RemoteDesktop: not?[0m offered");
        EXPECT_EQ(Steps.Calls, (std::vector<std::string>{Case.Failing, "IsIn", Case.Failing}));
    }
}

}  // namespace
