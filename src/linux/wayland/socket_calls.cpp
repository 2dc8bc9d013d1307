// Unix stream sockets: socket and connect, or a socket handed over.
#include "wayland/socket_calls.h"

#include "connect_within.h"
#include "fd_io.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

class TLinuxSocketCalls final : public TSocketCalls {
public:
    int Connect(const std::string& Path, int& Fd, std::chrono::milliseconds Timeout) override
    {
        sockaddr_un Address{};
        Address.sun_family = AF_UNIX;
        if (Path.size() >= sizeof Address.sun_path)
            return ENAMETOOLONG;
        std::memcpy(Address.sun_path, Path.c_str(), Path.size() + 1);
        TFd Socket(AboveStandardStreams(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)));
        if (!Socket)
            return errno;
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the socket API's own cast
        const auto* Target = reinterpret_cast<const sockaddr*>(&Address);
        // A connect() to a listener whose backlog is full waits for room.
        const int Error = ConnectWithin(Socket.Get(), Target, sizeof Address, Timeout);
        if (Error != 0)
            return Error;
        Fd = Socket.Release();
        return 0;
    }

    int TakeOver(int Inherited, int& Fd) override
    {
        const int Flags = fcntl(Inherited, F_GETFD);
        if (Flags < 0 || fcntl(Inherited, F_SETFD, Flags | FD_CLOEXEC) < 0)
            return errno;
        // AboveStandardStreams leaves a descriptor above 2 where it is.
        const int Moved = AboveStandardStreams(Inherited);
        if (Moved < 0)
            return errno;
        Fd = Moved;
        return 0;
    }

    void Close(int Fd) override { close(Fd); }
};

}  // namespace

std::unique_ptr<TSocketCalls> MakeSystemSocketCalls() { return std::make_unique<TLinuxSocketCalls>(); }
