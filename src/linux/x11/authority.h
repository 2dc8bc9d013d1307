// The user's X authority file: which of its entries holds the
// MIT-MAGIC-COOKIE-1 for a server, and reading it within the bound and a
// size limit, whatever the file turns out to be (a device, a FIFO, a huge
// file).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <sys/socket.h>

class TXDeadline;

/// The largest authority file read; a real one holds a few entries of a few
/// dozen bytes each.
constexpr std::size_t XAuthorityLimit = 1 << 20;

/// The address under which an authority file keeps the cookie of a server:
/// an Xau family and the address's bytes.
struct TXAuthAddress {
    unsigned short Family = 0;
    std::string Address;
    bool operator==(const TXAuthAddress&) const = default;
};

/// The address for the server at Peer, the other end of the connection: an
/// IPv4 or IPv6 address as itself (an IPv4 address mapped into IPv6 as IPv4),
/// while a local socket, 127.0.0.1, ::1 or an IPv4 loopback address mapped
/// into IPv6 stands for this host by its name, HostName.
TXAuthAddress XAuthAddress(const sockaddr_storage& Peer, std::string_view HostName);

/// An authorization protocol's name and data.
struct TXAuthCookie {
    std::string Name;
    std::string Data;
    bool operator==(const TXAuthCookie&) const = default;
};

/// The first MIT-MAGIC-COOKIE-1 entry in File, an authority file's bytes,
/// read entry by entry with libXau, for Address and Display: an entry of the
/// wild family matches any address, one with no display number any display.
/// None where there is no such entry, or where the file is cut short before one.
std::optional<TXAuthCookie> FindXAuthCookie(std::string_view File, const TXAuthAddress& Address, int Display);

/// The user's authority file, XAUTHORITY or else ~/.Xauthority as libXau
/// names it, read whole within Deadline; empty where there is none or it
/// cannot be opened or read, as for libXau. Raises EKeyboardError for the
/// display DisplayName where the file is larger than XAuthorityLimit or has
/// not ended when the bound passes.
std::string ReadXAuthority(const std::string& DisplayName, const TXDeadline& Deadline);
