// Asking a server that refused the connection setup for its reason, which
// libxcb would only have written to standard error: the program makes the
// setup once more itself, on a connection of its own, and reads the reason
// out of the answer. The setup's bytes are here too, since nothing else
// speaks them.
#pragma once

#include "fd_io.h"
#include "x11/authority.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

class TXDeadline;

/// The size of a setup reply's fixed start, which says how long the rest is.
constexpr std::size_t XSetupReplyHeaderSize = 8;

/// A setup request for protocol 11.0, least significant byte first, offering
/// the authorization protocol AuthName with AuthData (both may be empty).
std::string XSetupRequest(std::string_view AuthName, std::string_view AuthData);

/// The size of the whole setup reply that starts with Header
/// (XSetupReplyHeaderSize bytes, from a request made by XSetupRequest).
std::size_t XSetupReplySize(std::string_view Header);

/// The server's reason in a setup reply that refuses the connection (Failed)
/// or asks for more authentication (Authenticate), without its padding;
/// empty where the reply accepts the connection or is cut short.
std::string XSetupRefusal(std::string_view Reply);

/// The reason the server on Fd, a connection just opened, gives for refusing
/// a setup with Cookie, asked within Deadline; empty where it accepts this
/// time, does not say or does not answer in time. Closes Fd.
std::string AskXRefusalReason(TFd Fd, const std::optional<TXAuthCookie>& Cookie, TXDeadline& Deadline);
