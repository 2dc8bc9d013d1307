#include "x11/refusal.h"

#include "fd_io.h"
#include "x11/deadline.h"
#include "x11/setup.h"

#include <cerrno>

#include <poll.h>
#include <unistd.h>

namespace {

/// Whether Bytes, from its current size up to Size, could be read from Fd
/// within Deadline.
bool ReadUpTo(int Fd, std::string& Bytes, std::size_t Size, const TXDeadline& Deadline)
{
    std::size_t Have = Bytes.size();
    Bytes.resize(Size);
    while (Have < Size) {
        std::size_t Got = 0;
        const int Error = ReadSome(Fd, Bytes.data() + Have, Size - Have, Got);
        if (Error == EAGAIN) {
            if (!Deadline.WaitFor(Fd, POLLIN))
                return false;
            continue;
        }
        if (Error != 0 || Got == 0)
            return false;
        Have += Got;
    }
    return true;
}

}  // namespace

std::string AskXRefusalReason(int Fd, const std::optional<TXAuthCookie>& Cookie, TXDeadline& Deadline)
{
    const std::string Request = Cookie ? XSetupRequest(Cookie->Name, Cookie->Data) : XSetupRequest({}, {});
    std::string Reply;
    if (WriteAll(Fd, Request) == 0 && ReadUpTo(Fd, Reply, XSetupReplyHeaderSize, Deadline))
        ReadUpTo(Fd, Reply, XSetupReplySize(Reply), Deadline);
    Deadline.Watch(-1);
    close(Fd);
    return XSetupRefusal(Reply);
}
