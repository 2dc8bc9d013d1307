#include "x11/socket.h"

#include "connect_within.h"
#include "fd_io.h"
#include "system_error.h"
#include "utf8.h"
#include "x11/deadline.h"
#include "x11/error.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>

namespace {

[[noreturn]] void CannotConnect(const std::string& DisplayName, int Error, const TXDeadline& Deadline)
{
    // A connect() that waited until the bound gives up with one of these.
    if (Deadline.Passed() || Error == ETIMEDOUT || Error == EALREADY || Error == EINTR)
        throw XOpenError(DisplayName, u"the server did not take the connection " + XBoundText());
    throw XOpenError(DisplayName, SystemErrorText(Error));
}

/// A socket of the given kind connected to Address, in Connected: 0, or the
/// errno value. A connect() that waits (a full backlog, a host that does not
/// answer) gives up by itself where the bound ends.
int ConnectSocket(int Family, int Protocol, const sockaddr* Address, socklen_t Length, TXDeadline& Deadline,
                  TFd& Connected)
{
    const auto Left = std::chrono::duration_cast<std::chrono::microseconds>(Deadline.Left());
    if (Left.count() == 0)
        return ETIMEDOUT;
    TFd Fd(AboveStandardStreams(socket(Family, SOCK_STREAM | SOCK_CLOEXEC, Protocol)));
    if (!Fd)
        return errno;
    Deadline.Watch(Fd.Get());
    if (const int Error = ConnectWithin(Fd.Get(), Address, Length, Left); Error != 0) {
        // Unwatched before Fd closes it: the number may be another's afterwards.
        Deadline.Watch(-1);
        return Error;
    }
    Connected = std::move(Fd);
    return 0;
}

// The local server's socket: Linux's abstract one first, as libxcb tries it,
// then the one in the file system, which a client in another network
// namespace (a container sharing /tmp/.X11-unix) reaches alone.
// In Connected: 0, or the errno value where neither can be reached.
int ConnectLocal(int Display, TXDeadline& Deadline, TFd& Connected)
{
    socklen_t Length = 0;
    sockaddr_un Address = XLocalSocketAddress(Display, true, Length);
    const int Error =
        ConnectSocket(AF_UNIX, 0, reinterpret_cast<const sockaddr*>(&Address), Length, Deadline, Connected);
    if (Error != ENOENT && Error != ECONNREFUSED)
        return Error;
    Address = XLocalSocketAddress(Display, false, Length);
    return ConnectSocket(AF_UNIX, 0, reinterpret_cast<const sockaddr*>(&Address), Length, Deadline, Connected);
}

struct TFreeAddresses {
    void operator()(addrinfo* Found) const { freeaddrinfo(Found); }
};
using TAddresses = std::unique_ptr<addrinfo, TFreeAddresses>;

/// One name lookup on a thread of the C library's own, which the run stops
/// waiting for when the bound passes. A lookup given up on may still be
/// reading its name and writing its result while the process ends, so this
/// is never destroyed.
struct TNameLookup {
    std::string Host;
    std::string Port;
    addrinfo Hints{};
    gaicb Request{};
};

/// The addresses of the host name Host, looked up within the bound; none
/// with the lookup's error in Result where it finds none.
TAddresses LookUpName(const std::string& DisplayName, const std::string& Host, const std::string& Port,
                      const TXDeadline& Deadline, int& Result)
{
    // Leaked on purpose, so owned by nothing: gai_cancel() cannot stop a
    // lookup already running, and where the run gives up at the bound the C
    // library's thread may go on reading Host and Port and writing Request
    // until the process ends; freed with the connection, that memory would be
    // written after it was freed. It holds no descriptor, connection or
    // timer (the addresses found go to TAddresses). One serves the run: a
    // lookup given up on ends the run, so the next starts only after the
    // last has finished.
    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory,cppcoreguidelines-avoid-non-const-global-variables)
    static TNameLookup& LookUp = *new TNameLookup;
    LookUp.Host = Host;
    LookUp.Port = Port;
    LookUp.Hints = {};
    LookUp.Hints.ai_socktype = SOCK_STREAM;
    LookUp.Hints.ai_flags = AI_ADDRCONFIG | AI_NUMERICSERV;
    LookUp.Request = {};
    LookUp.Request.ar_name = LookUp.Host.c_str();
    LookUp.Request.ar_service = LookUp.Port.c_str();
    LookUp.Request.ar_request = &LookUp.Hints;
    gaicb* Requests[] = {&LookUp.Request};
    Result = getaddrinfo_a(GAI_NOWAIT, Requests, 1, nullptr);
    if (Result != 0)
        return nullptr;
    while ((Result = gai_error(&LookUp.Request)) == EAI_INPROGRESS) {
        if (Deadline.Passed()) {
            gai_cancel(&LookUp.Request);
            throw XOpenError(DisplayName, u"the host name " + Utf8ToText(Host) + u" was not looked up " + XBoundText());
        }
        const auto Left = Deadline.Left();
        const timespec Wait{static_cast<time_t>(Left.count() / 1000), static_cast<long>(Left.count() % 1000) * 1000000};
        gai_suspend(Requests, 1, &Wait);
    }
    return TAddresses(Result == 0 ? LookUp.Request.ar_result : nullptr);
}

/// The addresses of Host (an IPv6 address where bIPv6), port Port: a
/// numeric one at once, a name through the lookup; none where there are
/// none, with the lookup's error in Error.
TAddresses Resolve(const std::string& DisplayName, const std::string& Host, bool bIPv6, const std::string& Port,
                   const TXDeadline& Deadline, int& Error)
{
    addrinfo Hints{};
    Hints.ai_socktype = SOCK_STREAM;
    Hints.ai_family = bIPv6 ? AF_INET6 : AF_UNSPEC;
    Hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* Found = nullptr;
    Error = getaddrinfo(Host.c_str(), Port.c_str(), &Hints, &Found);
    if (Error == EAI_NONAME && !bIPv6)
        return LookUpName(DisplayName, Host, Port, Deadline, Error);
    return TAddresses(Error == 0 ? Found : nullptr);
}

/// This host's loopback addresses, port Port: no lookup, so no wait.
TAddresses Loopback(const std::string& Port)
{
    addrinfo Hints{};
    Hints.ai_socktype = SOCK_STREAM;
    Hints.ai_flags = AI_NUMERICSERV;
    addrinfo* Found = nullptr;
    return TAddresses(getaddrinfo(nullptr, Port.c_str(), &Hints, &Found) == 0 ? Found : nullptr);
}

/// A socket connected to the first of Found that takes the connection, in
/// Connected: 0, or the errno value of the last that did not.
int ConnectFirst(const addrinfo* Found, TXDeadline& Deadline, TFd& Connected)
{
    int Error = ECONNREFUSED;
    for (const addrinfo* A = Found; A != nullptr && Error != 0 && !Deadline.Passed(); A = A->ai_next)
        Error = ConnectSocket(A->ai_family, A->ai_protocol, A->ai_addr, A->ai_addrlen, Deadline, Connected);
    if (Error == 0) {
        // Each request is small and waited for: no delay for coalescing.
        const int On = 1;
        setsockopt(Connected.Get(), IPPROTO_TCP, TCP_NODELAY, &On, sizeof On);
    }
    return Error;
}

}  // namespace

sockaddr_un XLocalSocketAddress(int Display, bool bAbstract, socklen_t& Length)
{
    const std::string Path = "/tmp/.X11-unix/X" + std::to_string(Display);
    sockaddr_un Address{};
    Address.sun_family = AF_UNIX;
    // The abstract name is the path after a zero byte, without an end of
    // its own: Length says where it ends.
    const std::size_t At = bAbstract ? 1 : 0;
    std::memcpy(Address.sun_path + At, Path.data(), Path.size());
    Length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + At + Path.size() + (bAbstract ? 0 : 1));
    return Address;
}

TFd OpenXSocket(const std::string& DisplayName, const TXDisplayName& Where, TXDeadline& Deadline)
{
    // Summed in long: a local display's number may be as large as INT_MAX.
    const std::string Port = std::to_string(long{XTcpPort} + Where.Display);
    TFd Fd;
    if (Where.Transport == TXTransport::xtTcp) {
        int Error = 0;
        const TAddresses Found = Resolve(DisplayName, Where.Host, Where.bIPv6, Port, Deadline, Error);
        if (!Found)
            throw XOpenError(DisplayName, Utf8ToText(gai_strerror(Error)));
        if (const int NotConnected = ConnectFirst(Found.get(), Deadline, Fd); NotConnected != 0)
            CannotConnect(DisplayName, NotConnected, Deadline);
        return Fd;
    }
    const int Error = ConnectLocal(Where.Display, Deadline, Fd);
    if (Error == 0)
        return Fd;
    // Where the local socket cannot be reached, libxcb tries TCP to
    // localhost for a name without host or protocol; the local socket's
    // error stays the one reported.
    if (Where.bTcpFallback && !Deadline.Passed()) {
        if (const TAddresses Found = Loopback(Port)) {
            if (ConnectFirst(Found.get(), Deadline, Fd) == 0)
                return Fd;
        }
    }
    CannotConnect(DisplayName, Error, Deadline);
}
