#include "x11/display_name.h"

#include "x11/xcb_library.h"

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <netinet/in.h>
#include <string_view>

namespace {

/// Whether the number at the start of Text, read as xcb_parse_display reads
/// it, fits in the int it is kept in.
bool Fits(const std::string& Text)
{
    errno = 0;
    const unsigned long Value = std::strtoul(Text.c_str(), nullptr, 10);
    return errno == 0 && Value <= INT_MAX;
}

/// Whether the display and screen numbers after the last ':' of Name fit.
bool NumbersFit(std::string_view Name)
{
    const std::string Numbers(Name.substr(Name.rfind(':') + 1));
    const std::size_t Dot = Numbers.find('.');
    return Fits(Numbers.substr(0, Dot)) && (Dot == std::string::npos || Fits(Numbers.substr(Dot + 1)));
}

}  // namespace

bool ParseXDisplayName(const std::string& Name, TXDisplayName& Parsed)
{
    // An empty name would make libxcb read DISPLAY in its place.
    if (Name.empty())
        return false;
    char* Host = nullptr;
    int Display = 0;
    int Screen = 0;
    if (Xcb().ParseDisplay(Name.c_str(), &Host, &Display, &Screen) == 0)
        return false;
    std::string HostName(Host);
    // NOLINTNEXTLINE(cppcoreguidelines-no-malloc,cppcoreguidelines-owning-memory): libxcb's allocation
    std::free(Host);
    if (!NumbersFit(Name))
        return false;

    const std::size_t Slash = Name.rfind('/');
    const bool bProtocol = Slash != std::string::npos;
    const std::string_view Protocol = bProtocol ? std::string_view(Name).substr(0, Slash) : std::string_view();
    const bool bLocalHost = HostName.empty() || HostName == "unix";
    TXDisplayName Result;
    if (bProtocol && Protocol == "unix") {
        Result.Transport = TXTransport::xtLocal;
    } else if (!bProtocol || Protocol == "tcp" || Protocol == "inet" || Protocol == "inet6") {
        // A protocol for TCP needs a host to go to.
        if (bProtocol && bLocalHost)
            return false;
        Result.Transport = bLocalHost ? TXTransport::xtLocal : TXTransport::xtTcp;
        Result.bTcpFallback = !bProtocol && HostName.empty();
    } else {
        return false;
    }
    if (Result.Transport == TXTransport::xtTcp) {
        // Compared without the sum, which a display near INT_MAX would overflow.
        if (Display > 0xFFFF - XTcpPort)
            return false;
        if (HostName.front() == '[' && HostName.back() == ']') {
            HostName = HostName.substr(1, HostName.size() - 2);
            in6_addr Address{};
            if (inet_pton(AF_INET6, HostName.c_str(), &Address) != 1)
                return false;
            Result.bIPv6 = true;
        }
        Result.Host = HostName;
    }
    Result.Display = Display;
    Result.Screen = Screen;
    Parsed = Result;
    return true;
}
