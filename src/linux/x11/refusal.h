// Asking a server that refused the connection setup for its reason, which
// libxcb would only have written to standard error: the program makes the
// setup once more itself, on a connection of its own, and reads the answer.
#pragma once

#include "x11/authority.h"

#include <optional>
#include <string>

class TXDeadline;

/// The reason the server on Fd, a connection just opened, gives for refusing
/// a setup with Cookie, asked within Deadline; empty where it accepts this
/// time, does not say or does not answer in time. Closes Fd.
std::string AskXRefusalReason(int Fd, const std::optional<TXAuthCookie>& Cookie, TXDeadline& Deadline);
