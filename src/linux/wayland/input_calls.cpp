// The uinput keyboard's kernel calls: /dev/uinput's ioctls, read and write of
// struct input_event, inotify on /dev/input, poll, the monotonic clock and the
// foreground virtual terminal's keyboard flags.
#include "wayland/input_calls.h"

#include "fd_io.h"
#include "wayland/device.h"
#include "wayland/node_opens.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <linux/kd.h>
#include <linux/uinput.h>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

int IoctlResult(int Result) { return Result == 0 ? 0 : errno; }

/// The name of the event node (eventN) of the uinput device on Fd, as
/// /dev/input holds it; empty where it cannot be found.
std::string EventNodeOf(int Fd)
{
    char SysName[64] = {};
    if (ioctl(Fd, UI_GET_SYSNAME(sizeof SysName - 1), SysName) < 0)
        return {};
    const std::string Directory = std::string("/sys/devices/virtual/input/") + SysName;
    DIR* Entries = opendir(Directory.c_str());
    if (Entries == nullptr)
        return {};
    std::string Node;
    while (const dirent* Entry = readdir(Entries)) {
        if (std::string_view(Entry->d_name).starts_with("event")) {
            Node = Entry->d_name;
            break;
        }
    }
    closedir(Entries);
    return Node;
}

class TLinuxInputCalls final : public TInputCalls {
public:
    int Open(int& Fd) override
    {
        Fd = AboveStandardStreams(open("/dev/uinput", O_RDWR | O_NONBLOCK | O_CLOEXEC));
        return Fd < 0 ? errno : 0;
    }

    int WatchOpens(int& Watch) override
    {
        TFd Made(AboveStandardStreams(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)));
        if (!Made)
            return errno;
        if (inotify_add_watch(Made.Get(), "/dev/input", IN_OPEN | IN_CLOSE) < 0)
            return errno;
        Watch = Made.Release();
        return 0;
    }

    int ReadOpens(int Watch, int Fd, int& Holders) override
    {
        // Looked up once a device: it is read after every read of the
        // device, and each look-up costs an ioctl and a directory of sysfs.
        if (Fd != FNodeOf || FNode.empty()) {
            FNode = EventNodeOf(Fd);
            FNodeOf = Fd;
        }
        const std::string& Node = FNode;
        alignas(inotify_event) char Buffer[4096];
        for (;;) {
            std::size_t Got = 0;
            if (const int Error = ReadSome(Watch, Buffer, sizeof Buffer, Got); Error != 0)
                return Error == EAGAIN ? 0 : Error;
            if (Got == 0)
                return 0;
            Holders += NodeOpensLessLooks(Buffer, Got, Node);
        }
    }

    void Unwatch(int Watch) override { close(Watch); }

    int Create(int Fd, const char* Name) override
    {
        // udev calls a device a keyboard only when it has every key from Esc
        // to S (codes 1 to 31); a compositor takes only what udev calls one.
        for (const unsigned long EventType : {EV_KEY, EV_LED, EV_SYN}) {
            if (const int Error = IoctlResult(ioctl(Fd, UI_SET_EVBIT, EventType)); Error != 0)
                return Error;
        }
        std::vector<unsigned long> Keys;
        for (unsigned long Key = KEY_ESC; Key <= KEY_S; ++Key)
            Keys.push_back(Key);
        Keys.insert(Keys.end(), {KEY_CAPSLOCK, KEY_NUMLOCK, KEY_SCROLLLOCK});
        for (const unsigned long Key : Keys) {
            if (const int Error = IoctlResult(ioctl(Fd, UI_SET_KEYBIT, Key)); Error != 0)
                return Error;
        }
        for (const unsigned long Led : {LED_NUML, LED_CAPSL, LED_SCROLLL}) {
            if (const int Error = IoctlResult(ioctl(Fd, UI_SET_LEDBIT, Led)); Error != 0)
                return Error;
        }
        uinput_setup Setup{};
        Setup.id.bustype = BUS_VIRTUAL;
        std::strncpy(Setup.name, Name, UINPUT_MAX_NAME_SIZE - 1);
        if (const int Error = IoctlResult(ioctl(Fd, UI_DEV_SETUP, &Setup)); Error != 0)
            return Error;
        return IoctlResult(ioctl(Fd, UI_DEV_CREATE));
    }

    int Write(int Fd, const TInputEvent* Events, std::size_t Count) override
    {
        std::vector<input_event> Raw(Count);
        for (std::size_t I = 0; I < Count; ++I) {
            Raw[I].type = Events[I].Type;
            Raw[I].code = Events[I].Code;
            Raw[I].value = Events[I].Value;
        }
        return WriteAll(Fd, {reinterpret_cast<const char*>(Raw.data()), Count * sizeof(input_event)});
    }

    int Read(int Fd, TInputEvent& Event) override
    {
        input_event Raw{};
        std::size_t Got = 0;
        if (const int Error = ReadSome(Fd, &Raw, sizeof Raw, Got); Error != 0)
            return Error;
        // The device hands out whole events only.
        if (Got != sizeof Raw)
            return EIO;
        Event = {Raw.type, Raw.code, Raw.value};
        return 0;
    }

    int Wait(const int* Fds, std::size_t Count, std::chrono::milliseconds Timeout) override
    {
        // The keyboard waits on its device, the compositor's socket and the
        // watch on the device's node at most; _FORTIFY_SOURCE's poll stops a
        // call with more than the array holds.
        std::array<pollfd, 3> Polled{};
        const std::size_t Polling = std::min(Count, Polled.size());
        for (std::size_t I = 0; I < Polling; ++I)
            Polled[I] = {Fds[I], POLLIN, 0};
        // A signal ends the wait early; the caller's deadline still holds.
        if (poll(Polled.data(), Polling, static_cast<int>(Timeout.count())) < 0 && errno != EINTR)
            return errno;
        return 0;
    }

    int SetConsoleLights(std::uint8_t Lights) override
    {
        // /dev/tty0 is the foreground terminal, whose flags are the lights
        // the kernel gives every keyboard; O_NOCTTY, so that a run without
        // a terminal of its own does not make it its controlling one.
        TFd Console(AboveStandardStreams(open("/dev/tty0", O_RDONLY | O_NOCTTY | O_CLOEXEC)));
        if (!Console)
            return errno;
        char Flags = 0;
        if (ioctl(Console.Get(), KDGKBLED, &Flags) != 0)
            return errno;
        unsigned long Wanted =
            static_cast<unsigned char>(Flags) & ~static_cast<unsigned long>(K_NUMLOCK | K_CAPSLOCK | K_SCROLLLOCK);
        constexpr std::pair<int, int> FlagOfLight[] = {
            {LED_NUML, K_NUMLOCK}, {LED_CAPSL, K_CAPSLOCK}, {LED_SCROLLL, K_SCROLLLOCK}};
        for (const auto& [Light, Flag] : FlagOfLight) {
            if ((Lights >> Light & 1U) != 0)
                Wanted |= static_cast<unsigned long>(Flag);
        }
        return IoctlResult(ioctl(Console.Get(), KDSKBLED, Wanted));
    }

    int OtherKeyboardsLights(std::uint8_t& Lit) override
    {
        Lit = AllLockLights;
        DIR* Entries = opendir("/dev/input");
        if (Entries == nullptr)
            return 0;
        int Count = 0;
        while (const dirent* Entry = readdir(Entries)) {
            if (!std::string_view(Entry->d_name).starts_with("event"))
                continue;
            const std::string Node = std::string("/dev/input/") + Entry->d_name;
            TFd Keyboard(AboveStandardStreams(open(Node.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)));
            unsigned char Has = 0;
            unsigned char Lights = 0;
            // A node without a Caps Lock light is no keyboard's.
            if (!Keyboard || ioctl(Keyboard.Get(), EVIOCGBIT(EV_LED, sizeof Has), &Has) < 0 ||
                (Has >> LED_CAPSL & 1U) == 0 || ioctl(Keyboard.Get(), EVIOCGLED(sizeof Lights), &Lights) < 0)
                continue;
            Lit &= static_cast<std::uint8_t>(Lights | ~Has);
            ++Count;
        }
        closedir(Entries);
        Lit &= AllLockLights;
        return Count;
    }

    void Destroy(int Fd) override
    {
        ioctl(Fd, UI_DEV_DESTROY);
        close(Fd);
        if (Fd == FNodeOf)
            FNodeOf = -1;
    }

    std::chrono::steady_clock::time_point Now() override { return std::chrono::steady_clock::now(); }

private:
    int FNodeOf = -1;  // the device whose node FNode names
    std::string FNode;
};

}  // namespace

std::unique_ptr<TInputCalls> MakeSystemInputCalls() { return std::make_unique<TLinuxInputCalls>(); }
