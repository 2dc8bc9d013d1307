// Unix stream sockets: socket, connect, recv, and the program's own write
// loop for what is sent.
#include "socket_calls.h"

#include "output_device_posix.h"

#include <cerrno>
#include <cstring>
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

    int Send(int Fd, const void* Data, std::size_t Size) override
    {
        return TFdOutputDevice(Fd).Write({static_cast<const char*>(Data), Size});
    }

    int Receive(int Fd, void* Buffer, std::size_t Size, std::size_t& Got) override
    {
        for (;;) {
            const ssize_t Received = recv(Fd, Buffer, Size, MSG_DONTWAIT);
            if (Received >= 0) {
                Got = static_cast<std::size_t>(Received);
                return 0;
            }
            if (errno != EINTR)
                return errno;
        }
    }

    void Close(int Fd) override { close(Fd); }
};

}  // namespace

TSocketCalls& SystemSocketCalls()
{
    static TLinuxSocketCalls Calls;
    return Calls;
}
