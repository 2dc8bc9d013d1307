// The error a run ends with when the X server refuses a request, the
// connection to it breaks, or it does not answer in time: one wording for
// each, wherever in the conversation with the server it happens.
#pragma once

#include "keyboard_error.h"
#include "x_connection.h"

#include <string>
#include <string_view>

/// The error for Request on the X display DisplayName, which failed as Failure
/// says; ErrorCode is the X error's code where the server refused it.
EKeyboardError XRequestError(const std::string& DisplayName, std::string_view Request, TXFailure Failure,
                             unsigned ErrorCode);
