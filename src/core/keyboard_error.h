// The error raised when no keyboard can be reached, or the one reached
// refuses a lock key's change or does not take it.
#pragma once

#include "exceptions.h"

/// The keyboard the program was to switch could not be reached or switched.
/// Its message often carries outside text (a display's name, a system's
/// reason), so control characters are made visible: the error stays one line.
class EKeyboardError : public Exception {
public:
    explicit EKeyboardError(std::u16string Message) : Exception(Printable(std::move(Message))) {}
    std::u16string_view ClassName() const override { return u"EKeyboardError"; }

private:
    static std::u16string Printable(std::u16string Text)
    {
        for (char16_t& C : Text) {
            if (C < u' ' || C == u'\x7f')
                C = u'?';
        }
        return Text;
    }
};
