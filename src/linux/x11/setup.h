// The bytes of an X connection setup, for the one case where the program
// speaks the setup itself: asking a server that refused a connection for its
// reason, which libxcb would only have written to standard error.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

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
