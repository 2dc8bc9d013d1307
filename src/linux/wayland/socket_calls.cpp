// Unix stream sockets: socket and connect, then the program's own descriptor
// helpers for what is sent and received.
#include "wayland/socket_calls.h"

#include "connect_within.h"
#include "fd_io.h"

#include <cerrno>
#include <cstring>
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

    int Send(int Fd, const void* Data, std::size_t Size) override
    {
        return WriteAll(Fd, {static_cast<const char*>(Data), Size});
    }

    int Receive(int Fd, void* Buffer, std::size_t Size, std::size_t& Got) override
    {
        return ReadSome(Fd, Buffer, Size, Got);
    }

    void Close(int Fd) override { close(Fd); }
};

}  // namespace

std::unique_ptr<TSocketCalls> MakeSystemSocketCalls() { return std::make_unique<TLinuxSocketCalls>(); }
