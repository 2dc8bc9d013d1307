#include "x11/authority.h"

#include "ascii_text.h"
#include "fd_io.h"
#include "utf8.h"
#include "x11/deadline.h"
#include "x11/error.h"
#include "x11/xcb_library.h"

#include <X11/Xauth.h>
#include <xcb/xproto.h>

#include <cstdio>
#include <memory>
#include <optional>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::string_view CookieName = "MIT-MAGIC-COOKIE-1";

std::string_view Bytes(const void* Start, std::size_t Size) { return {static_cast<const char*>(Start), Size}; }

struct TCloseFile {
    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): the C library's stream
    void operator()(FILE* File) const { std::fclose(File); }
};
struct TDisposeAuth {
    void operator()(Xauth* Entry) const { Xcb().DisposeAuth(Entry); }
};

[[noreturn]] void Unreadable(const std::string& DisplayName, const char* Path, const std::u16string& Why)
{
    throw XOpenError(DisplayName, u"the X authority file " + Utf8ToText(Path) + Why);
}

[[noreturn]] void TooLarge(const std::string& DisplayName, const char* Path)
{
    Unreadable(DisplayName, Path, u" is larger than " + AsciiToText(std::to_string(XAuthorityLimit >> 20)) + u" MiB");
}

}  // namespace

TXAuthAddress XAuthAddress(const sockaddr_storage& Peer, std::string_view HostName)
{
    if (Peer.ss_family == AF_INET) {
        const auto& In = reinterpret_cast<const sockaddr_in&>(Peer);
        if (ntohl(In.sin_addr.s_addr) != INADDR_LOOPBACK)
            return {XCB_FAMILY_INTERNET, std::string(Bytes(&In.sin_addr, sizeof In.sin_addr))};
    } else if (Peer.ss_family == AF_INET6) {
        const auto& In6 = reinterpret_cast<const sockaddr_in6&>(Peer);
        if (IN6_IS_ADDR_V4MAPPED(&In6.sin6_addr)) {
            if (In6.sin6_addr.s6_addr[12] != IN_LOOPBACKNET)
                return {XCB_FAMILY_INTERNET, std::string(Bytes(In6.sin6_addr.s6_addr + 12, 4))};
        } else if (!IN6_IS_ADDR_LOOPBACK(&In6.sin6_addr)) {
            return {XCB_FAMILY_INTERNET_6, std::string(Bytes(&In6.sin6_addr, sizeof In6.sin6_addr))};
        }
    }
    return {FamilyLocal, std::string(HostName)};
}

std::optional<TXAuthCookie> FindXAuthCookie(std::string_view File, const TXAuthAddress& Address, int Display)
{
    if (File.empty())
        return std::nullopt;
    // libXau reads entries from a stream; the file is already in memory,
    // and fmemopen() wants it writable even to read it.
    std::string Copy(File);
    const std::unique_ptr<FILE, TCloseFile> Stream(fmemopen(Copy.data(), Copy.size(), "r"));
    if (!Stream)
        return std::nullopt;
    const std::string Number = std::to_string(Display);
    const TXcbLibrary& Library = Xcb();
    for (;;) {
        const std::unique_ptr<Xauth, TDisposeAuth> Entry(Library.ReadAuth(Stream.get()));
        if (!Entry)
            return std::nullopt;
        const bool bAddress =
            Entry->family == FamilyWild ||
            (Entry->family == Address.Family && Bytes(Entry->address, Entry->address_length) == Address.Address);
        const std::string_view EntryNumber = Bytes(Entry->number, Entry->number_length);
        if (bAddress && (EntryNumber.empty() || EntryNumber == Number) &&
            Bytes(Entry->name, Entry->name_length) == CookieName) {
            return TXAuthCookie{std::string(CookieName), std::string(Bytes(Entry->data, Entry->data_length))};
        }
    }
}

std::string ReadXAuthority(const std::string& DisplayName, const TXDeadline& Deadline)
{
    const char* Path = Xcb().AuthFileName();
    if (Path == nullptr)
        return {};
    // Without blocking, a FIFO opens at once and a device cannot hold the
    // run: every wait for more goes through the deadline.
    const TFd Fd(AboveStandardStreams(open(Path, O_RDONLY | O_NONBLOCK | O_CLOEXEC)));
    if (Fd.Get() < 0)
        return {};
    // Read straight into the string, a regular file whole with a byte more
    // (that would show it grew) in its first read: a buffer on the stack as
    // large as a read cost every X run its pages, each one probed at the
    // call, whether or not there was a file. A file that tells no size is
    // read 4 KiB at a time.
    std::size_t Want = 4096;
    struct stat Status {};
    if (fstat(Fd.Get(), &Status) == 0 && S_ISREG(Status.st_mode)) {
        if (static_cast<unsigned long long>(Status.st_size) > XAuthorityLimit)
            TooLarge(DisplayName, Path);
        if (Status.st_size > 0)
            Want = static_cast<std::size_t>(Status.st_size) + 1;
    }
    std::string File;
    for (;;) {
        const std::size_t Had = File.size();
        File.resize(Had + Want);
        std::size_t Got = 0;
        const std::optional<int> Error = Deadline.ReadWithin(Fd.Get(), File.data() + Had, Want, Got);
        File.resize(Had + Got);
        if (!Error)
            Unreadable(DisplayName, Path, u" was not read " + XBoundText());
        if (*Error != 0)
            return {};
        if (Got == 0)
            return File;
        if (File.size() > XAuthorityLimit)
            TooLarge(DisplayName, Path);
        if (Deadline.Passed())
            Unreadable(DisplayName, Path, u" was not read " + XBoundText());
    }
}
