// Unix stream sockets: socket, connect, send, poll and recv.
#include "socket_calls.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

class TLinuxSocketCalls final : public TSocketCalls {
public:
    int Connect(const std::string& Path, int& Fd) override
    {
        sockaddr_un Address{};
        Address.sun_family = AF_UNIX;
        if (Path.size() >= sizeof Address.sun_path)
            return ENAMETOOLONG;
        std::memcpy(Address.sun_path, Path.c_str(), Path.size() + 1);
        Fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (Fd < 0)
            return errno;
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the socket API's own cast
        if (connect(Fd, reinterpret_cast<const sockaddr*>(&Address), sizeof Address) != 0) {
            const int Error = errno;
            close(Fd);
            Fd = -1;
            return Error;
        }
        return 0;
    }

    int Send(int Fd, const std::string& Bytes) override
    {
        std::size_t Done = 0;
        while (Done < Bytes.size()) {
            // No SIGPIPE for a peer that has gone: its error is the answer.
            const ssize_t Sent = send(Fd, Bytes.data() + Done, Bytes.size() - Done, MSG_NOSIGNAL);
            if (Sent < 0 && errno == EINTR)
                continue;
            if (Sent < 0)
                return errno;
            Done += static_cast<std::size_t>(Sent);
        }
        return 0;
    }

    int Receive(int Fd, std::size_t Size, std::chrono::milliseconds Timeout, std::string& Bytes) override
    {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point Deadline = Clock::now() + Timeout;
        Bytes.assign(Size, '\0');
        std::size_t Done = 0;
        while (Done < Size) {
            const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - Clock::now());
            if (Left.count() <= 0)
                return ETIMEDOUT;
            pollfd Polled{Fd, POLLIN, 0};
            const int Ready = poll(&Polled, 1, static_cast<int>(Left.count()));
            if (Ready < 0 && errno == EINTR)
                continue;
            if (Ready < 0)
                return errno;
            if (Ready == 0)
                return ETIMEDOUT;
            const ssize_t Got = recv(Fd, Bytes.data() + Done, Size - Done, 0);
            if (Got < 0 && errno == EINTR)
                continue;
            if (Got < 0)
                return errno;
            if (Got == 0)
                return ECONNRESET;
            Done += static_cast<std::size_t>(Got);
        }
        return 0;
    }

    void Close(int Fd) override { close(Fd); }
};

}  // namespace

TSocketCalls& SystemSocketCalls()
{
    static TLinuxSocketCalls Calls;
    return Calls;
}
