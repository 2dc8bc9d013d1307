#include "x11/refusal.h"

#include "fd_io.h"
#include "x11/deadline.h"

#include <cstdint>
#include <optional>

namespace {

// The first byte of a setup reply.
constexpr char StatusFailed = 0;
constexpr char StatusAuthenticate = 2;

void PutCard16(std::string& Bytes, std::size_t Value)
{
    Bytes += static_cast<char>(Value & 0xFFU);
    Bytes += static_cast<char>((Value >> 8) & 0xFFU);
}

std::size_t Card16At(std::string_view Bytes, std::size_t At)
{
    return static_cast<std::uint8_t>(Bytes[At]) | static_cast<std::size_t>(static_cast<std::uint8_t>(Bytes[At + 1]))
                                                      << 8;
}

void PutPadded(std::string& Bytes, std::string_view Text)
{
    Bytes += Text;
    Bytes.append((4 - Text.size() % 4) % 4, '\0');
}

/// Whether Bytes, from its current size up to Size, could be read from Fd
/// within Deadline.
bool ReadUpTo(int Fd, std::string& Bytes, std::size_t Size, const TXDeadline& Deadline)
{
    std::size_t Have = Bytes.size();
    Bytes.resize(Size);
    while (Have < Size) {
        std::size_t Got = 0;
        const std::optional<int> Error = Deadline.ReadWithin(Fd, Bytes.data() + Have, Size - Have, Got);
        if (!Error || *Error != 0 || Got == 0)
            return false;
        Have += Got;
    }
    return true;
}

}  // namespace

std::string XSetupRequest(std::string_view AuthName, std::string_view AuthData)
{
    std::string Bytes{'l', '\0'};
    PutCard16(Bytes, 11);
    PutCard16(Bytes, 0);
    PutCard16(Bytes, AuthName.size());
    PutCard16(Bytes, AuthData.size());
    PutCard16(Bytes, 0);
    PutPadded(Bytes, AuthName);
    PutPadded(Bytes, AuthData);
    return Bytes;
}

std::size_t XSetupReplySize(std::string_view Header)
{
    if (Header.size() < XSetupReplyHeaderSize)
        return XSetupReplyHeaderSize;
    return XSetupReplyHeaderSize + 4 * Card16At(Header, 6);
}

std::string XSetupRefusal(std::string_view Reply)
{
    if (Reply.size() < XSetupReplyHeaderSize || Reply.size() < XSetupReplySize(Reply))
        return {};
    const std::string_view Rest = Reply.substr(XSetupReplyHeaderSize, XSetupReplySize(Reply) - XSetupReplyHeaderSize);
    std::string_view Reason;
    if (Reply[0] == StatusFailed) {
        // Failed says how long its reason is.
        Reason = Rest.substr(0, static_cast<std::uint8_t>(Reply[1]));
    } else if (Reply[0] == StatusAuthenticate) {
        // Authenticate's reason fills the rest, padded with nothing.
        Reason = Rest.substr(0, Rest.find_last_not_of('\0') + 1);
    }
    while (!Reason.empty() && (Reason.back() == '\n' || Reason.back() == ' '))
        Reason.remove_suffix(1);
    return std::string(Reason);
}

std::string AskXRefusalReason(TFd Fd, const std::optional<TXAuthCookie>& Cookie, TXDeadline& Deadline)
{
    const std::string Request = Cookie ? XSetupRequest(Cookie->Name, Cookie->Data) : XSetupRequest({}, {});
    std::string Reply;
    if (WriteAll(Fd.Get(), Request) == 0 && ReadUpTo(Fd.Get(), Reply, XSetupReplyHeaderSize, Deadline))
        ReadUpTo(Fd.Get(), Reply, XSetupReplySize(Reply), Deadline);
    // Unwatched before it closes: the number may be another's afterwards.
    Deadline.Watch(-1);
    Fd.Reset();
    return XSetupRefusal(Reply);
}
