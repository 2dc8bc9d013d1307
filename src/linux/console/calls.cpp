// The console keyboard's system calls: the keyboard ioctls of linux/kd.h.
#include "console/calls.h"
#include "fd_io.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

class TLinuxConsoleCalls final : public TConsoleCalls {
public:
    int OpenTty() override { return AboveStandardStreams(open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC)); }

    bool IsVt(int Fd) override
    {
        // Only a virtual terminal answers KDGKBTYPE; a pseudo-terminal, a
        // serial line or a file does not.
        char Type = 0;
        if (ioctl(Fd, KDGKBTYPE, &Type) != 0)
            return false;
        return Type == KB_101 || Type == KB_84;
    }

    int GetKbLed(int Fd, std::uint8_t& Flags) override
    {
        unsigned char Value = 0;
        if (ioctl(Fd, KDGKBLED, &Value) != 0)
            return errno;
        Flags = Value;
        return 0;
    }

    int SetKbLed(int Fd, std::uint8_t Flags) override
    {
        return ioctl(Fd, KDSKBLED, static_cast<unsigned long>(Flags)) == 0 ? 0 : errno;
    }

    void Close(int Fd) override { close(Fd); }
};

}  // namespace

std::unique_ptr<TConsoleCalls> MakeSystemConsoleCalls() { return std::make_unique<TLinuxConsoleCalls>(); }
