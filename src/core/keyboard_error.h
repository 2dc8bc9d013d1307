// The error raised when no keyboard can be reached, or the one reached
// refuses a lock key's change or does not take it.
#pragma once

#include "exceptions.h"

/// The keyboard the program was to switch could not be reached or switched.
/// Its message often carries outside text (a display's name, a server's or a
/// compositor's reason), so every character a terminal may act on or break
/// the line at is shown as '?': the error stays one line, and a terminal is
/// never sent a control of someone else's.
class EKeyboardError : public Exception {
public:
    explicit EKeyboardError(std::u16string Message) : Exception(TerminalSafe(std::move(Message))) {}
    std::u16string_view ClassName() const override { return u"EKeyboardError"; }

    /// Text with C0, DEL, C1 and the line and paragraph separators as '?'.
    static std::u16string TerminalSafe(std::u16string Text)
    {
        for (char16_t& C : Text) {
            // C1 (U+0080 to U+009F) holds CSI and NEL, which a terminal that
            // honours them in UTF-8 acts on as it does on ESC [ and a new line.
            if (C < u' ' || (C >= u'\x7f' && C <= u'\x9f') || C == u'\u2028' || C == u'\u2029')
                C = u'?';
        }
        return Text;
    }
};
