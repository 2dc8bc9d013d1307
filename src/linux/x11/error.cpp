/*
 * Puts failures of the X connection into words, as errors that are returned for the caller to
 * throw. XOpenError serves a display that was never reached, while XRequestError picks its
 * sentence by the kind of failure and asks ErrorText to name the code of a refusal. Names and
 * requests come in as narrow strings and are converted to UTF-16 on the way.
 */
#include "x11/error.h"

#include "ascii_text.h"
#include "utf8.h"

#include <string>

namespace {

// The core protocol's errors by code; an extension's own have none here.
constexpr const char16_t* CoreErrorNames[] = {
    u"BadRequest", u"BadValue",    u"BadWindow",   u"BadPixmap", u"BadAtom",           u"BadCursor",
    u"BadFont",    u"BadMatch",    u"BadDrawable", u"BadAccess", u"BadAlloc",          u"BadColor",
    u"BadGC",      u"BadIDChoice", u"BadName",     u"BadLength", u"BadImplementation",
};

// Codes start at 1 and the table at 0, hence the shift: 3 gives "BadWindow (X error 3)". 0 and 18
// lie outside the table and give the bare number.
std::u16string ErrorText(unsigned Code)
{
    std::u16string Text = u"X error " + AsciiToText(std::to_string(Code));
    if (Code >= 1 && Code <= std::size(CoreErrorNames))
        return std::u16string(CoreErrorNames[Code - 1]) + u" (" + Text + u")";
    return Text;
}

}  // namespace

std::u16string XBoundText() { return u"within " + AsciiToText(std::to_string(XAnswerSeconds)) + u" s"; }

EKeyboardError XOpenError(const std::string& DisplayName, const std::u16string& Reason)
{
    return EKeyboardError(u"Cannot open the X display " + Utf8ToText(DisplayName) + u" that DISPLAY names: " + Reason);
}

// ErrorCode is read only for xfRefused.
EKeyboardError XRequestError(const std::string& DisplayName, std::string_view Request, TXFailure Failure,
                             unsigned ErrorCode)
{
    const std::u16string Display = Utf8ToText(DisplayName);
    switch (Failure) {
    case TXFailure::xfRefused:
        return EKeyboardError(u"The X display " + Display + u" refused " + AsciiToText(Request) + u": " +
                              ErrorText(ErrorCode));
    case TXFailure::xfTimedOut: return EKeyboardError(u"The X display " + Display + u" did not answer " + XBoundText());
    case TXFailure::xfMalformed:
        return EKeyboardError(u"The X display " + Display + u" answered " + AsciiToText(Request) +
                              u" with a reply that does not hold what it counts");
    // TX11Keyboard::Take deals with xfNone and xfNoLibrary itself before it asks for this error.
    case TXFailure::xfLost:
    case TXFailure::xfNone:
    case TXFailure::xfNoLibrary: break;
    }
    return EKeyboardError(u"The connection to the X display " + Display + u" was lost, waiting for " +
                          AsciiToText(Request));
}
