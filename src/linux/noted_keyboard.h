// A keyboard whose errors carry a note: where a way was tried first and could
// not be used, the error line of the way taken after it also says why the
// first one was not, so that a user sees both.
#pragma once

#include "keyboard_error.h"
#include "lock_keyboard.h"

#include <memory>
#include <string>
#include <type_traits>
#include <utility>

/// Keyboard, each EKeyboardError it raises given "; " and Note at its end.
class TNotedKeyboard final : public TLockKeyboard {
public:
    TNotedKeyboard(std::unique_ptr<TLockKeyboard> Keyboard, std::u16string Note)
        : FKeyboard(std::move(Keyboard)),
          FNote(std::move(Note))
    {
    }

    void LearnStateStrikingIfNeeded(TKeyType Key) override
    {
        Noted([&] { FKeyboard->LearnStateStrikingIfNeeded(Key); });
    }
    bool IsOn(TKeyType Key) override
    {
        return Noted([&] { return FKeyboard->IsOn(Key); });
    }
    bool IsIn(TKeyType Key, bool bOn) override
    {
        return Noted([&] { return FKeyboard->IsIn(Key, bOn); });
    }
    void Put(TKeyType Key, bool bOn) override
    {
        Noted([&] { FKeyboard->Put(Key, bOn); });
    }
    bool Reach(TKeyType Key, bool bOn) override
    {
        return Noted([&] { return FKeyboard->Reach(Key, bOn); });
    }

private:
    template <class TStep> std::invoke_result_t<TStep> Noted(TStep Step)
    {
        try {
            return Step();
        } catch (const EKeyboardError& Error) {
            throw EKeyboardError(Error.Message() + u"; " + FNote);
        }
    }

    std::unique_ptr<TLockKeyboard> FKeyboard;
    std::u16string FNote;
};
