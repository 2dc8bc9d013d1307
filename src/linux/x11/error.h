// The error a run ends with when the X display cannot be reached, the server
// refuses a request, sends a message that does not add up, the connection to
// it breaks, or it does not answer in time: one wording for each, wherever in
// the conversation it happens.
#pragma once

#include "keyboard_error.h"
#include "x11/connection.h"

#include <string>
#include <string_view>

/// How the bound on the conversation reads in an error line: "within 5 s".
std::u16string XBoundText();

/// The error for a display DisplayName that cannot be reached, before the
/// server has said a word; Reason says why.
EKeyboardError XOpenError(const std::string& DisplayName, const std::u16string& Reason);

/// The error for Request on the X display DisplayName, which failed as Fault
/// says (any failure but xfNoLibrary): an X error named where the core
/// protocol or XKB gives it a name, with its code beside it.
EKeyboardError XRequestError(const std::string& DisplayName, std::string_view Request, const TXFault& Fault);

/// The error for a message from the X display DisplayName whose counts do not
/// add up: What is the message ("GetModifierMapping reply", "connection
/// setup"), Reason what does not fit ("8 × 255 keycodes in 16 bytes").
EKeyboardError XMalformedError(const std::string& DisplayName, std::string_view What, const std::string& Reason);
