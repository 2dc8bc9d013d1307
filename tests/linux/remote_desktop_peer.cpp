// A stand-in for GNOME's compositor on a private session bus, for the posix
// tests of GNOME's way: it owns org.gnome.Mutter.RemoteDesktop, makes one
// session, keeps a Num Lock state that NotifyKeyboardKeysym toggles, and
// misbehaves as its mode says. Every call it gets is written to its log, one
// line each, so that a test can tell what the program asked and whether it
// stopped its session; it appends, so that the test may empty the log.
//   remote_desktop_peer MODE LOG
// MODE: works, delayed-signal, delayed-silent (the state follows 300 ms after
// the key, with or without PropertiesChanged), wrong-type (NumLockState a
// uint32 after the first read), no-property, silent-keysym (the key's calls
// never answered), refuse-start. It prints "ready" once it owns the name,
// and ends after 60 s, or when its stdin closes.
#include <systemd/sd-bus.h>

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr const char* Path = "/org/gnome/Mutter/RemoteDesktop";
constexpr const char* SessionPath = "/org/gnome/Mutter/RemoteDesktop/Session/1";
constexpr const char* SessionInterface = "org.gnome.Mutter.RemoteDesktop.Session";
constexpr std::chrono::milliseconds Delay{300};

using TClock = std::chrono::steady_clock;

struct TPeer {
    std::string Mode;
    std::FILE* Log = nullptr;
    bool bNumLock = false;
    int Reads = 0;
    bool bChangePending = false;
    TClock::time_point ChangeAt;
};

void Note(TPeer& Peer, const std::string& Line)
{
    std::fprintf(Peer.Log, "%s\n", Line.c_str());
    std::fflush(Peer.Log);
}

int EmitChanged(sd_bus* Bus, bool bOn)
{
    sd_bus_message* Signal = nullptr;
    int Error =
        sd_bus_message_new_signal(Bus, &Signal, SessionPath, "org.freedesktop.DBus.Properties", "PropertiesChanged");
    if (Error >= 0)
        Error = sd_bus_message_append(Signal, "sa{sv}as", SessionInterface, 1, "NumLockState", "b", bOn ? 1 : 0, 0);
    if (Error >= 0)
        Error = sd_bus_send(Bus, Signal, nullptr);
    sd_bus_message_unref(Signal);
    return Error;
}

/// Every call to Path and the paths under it, the session's included.
int Handle(sd_bus_message* Call, void* Data, sd_bus_error* /*Error*/)
{
    TPeer& Peer = *static_cast<TPeer*>(Data);
    const std::string Member = sd_bus_message_get_member(Call) != nullptr ? sd_bus_message_get_member(Call) : "";
    if (sd_bus_message_is_method_call(Call, "org.gnome.Mutter.RemoteDesktop", "CreateSession") > 0) {
        Note(Peer, "CreateSession");
        return sd_bus_reply_method_return(Call, "o", SessionPath);
    }
    if (sd_bus_message_is_method_call(Call, "org.freedesktop.DBus.Properties", "Get") > 0) {
        const char* Interface = nullptr;
        const char* Property = nullptr;
        if (sd_bus_message_read(Call, "ss", &Interface, &Property) < 0)
            return -EINVAL;
        Note(Peer, std::string("Get ") + Property);
        ++Peer.Reads;
        if (Peer.Mode == "no-property" || std::strcmp(Property, "NumLockState") != 0) {
            return sd_bus_reply_method_errorf(Call, "org.freedesktop.DBus.Error.InvalidArgs", "No such property '%s'",
                                              Property);
        }
        if (Peer.Mode == "wrong-type" && Peer.Reads > 1)
            return sd_bus_reply_method_return(Call, "v", "u", 1U);
        return sd_bus_reply_method_return(Call, "v", "b", Peer.bNumLock ? 1 : 0);
    }
    if (sd_bus_message_is_method_call(Call, SessionInterface, "Start") > 0) {
        Note(Peer, "Start");
        if (Peer.Mode == "refuse-start")
            return sd_bus_reply_method_errorf(Call, "org.freedesktop.DBus.Error.Failed", "Refused\x1b[2J here");
        return sd_bus_reply_method_return(Call, "");
    }
    if (sd_bus_message_is_method_call(Call, SessionInterface, "Stop") > 0) {
        Note(Peer, "Stop");
        return sd_bus_reply_method_return(Call, "");
    }
    if (sd_bus_message_is_method_call(Call, SessionInterface, "NotifyKeyboardKeysym") > 0) {
        unsigned Keysym = 0;
        int bPressed = 0;
        if (sd_bus_message_read(Call, "ub", &Keysym, &bPressed) < 0)
            return -EINVAL;
        Note(Peer, "NotifyKeyboardKeysym " + std::to_string(Keysym) + (bPressed != 0 ? " pressed" : " released"));
        if (Peer.Mode == "silent-keysym")
            return 1;
        if (bPressed != 0 && Keysym == 0xff7f) {
            if (Peer.Mode == "delayed-signal" || Peer.Mode == "delayed-silent") {
                Peer.bChangePending = true;
                Peer.ChangeAt = TClock::now() + Delay;
            } else {
                Peer.bNumLock = !Peer.bNumLock;
                EmitChanged(sd_bus_message_get_bus(Call), Peer.bNumLock);
            }
        }
        return sd_bus_reply_method_return(Call, "");
    }
    Note(Peer, "other " + Member);
    return 0;
}

}  // namespace

int main(int Count, char** Arguments)
{
    if (Count != 3) {
        std::fprintf(stderr, "usage: remote_desktop_peer MODE LOG\n");
        return 2;
    }
    TPeer Peer;
    Peer.Mode = Arguments[1];
    Peer.Log = std::fopen(Arguments[2], "a");
    if (Peer.Log == nullptr) {
        std::perror(Arguments[2]);
        return 1;
    }
    sd_bus* Bus = nullptr;
    if (int Error = sd_bus_open_user(&Bus); Error < 0) {
        std::fprintf(stderr, "sd_bus_open_user: %s\n", std::strerror(-Error));
        return 1;
    }
    if (int Error = sd_bus_add_fallback(Bus, nullptr, Path, Handle, &Peer); Error < 0) {
        std::fprintf(stderr, "sd_bus_add_fallback: %s\n", std::strerror(-Error));
        return 1;
    }
    if (int Error = sd_bus_request_name(Bus, "org.gnome.Mutter.RemoteDesktop", 0); Error < 0) {
        std::fprintf(stderr, "sd_bus_request_name: %s\n", std::strerror(-Error));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    const TClock::time_point End = TClock::now() + std::chrono::seconds(60);
    while (TClock::now() < End) {
        for (;;) {
            const int Handled = sd_bus_process(Bus, nullptr);
            if (Handled < 0) {
                std::fprintf(stderr, "sd_bus_process: %s\n", std::strerror(-Handled));
                return 1;
            }
            if (Handled == 0)
                break;
        }
        if (Peer.bChangePending && TClock::now() >= Peer.ChangeAt) {
            Peer.bChangePending = false;
            Peer.bNumLock = !Peer.bNumLock;
            Note(Peer, Peer.bNumLock ? "NumLock on" : "NumLock off");
            if (Peer.Mode == "delayed-signal")
                EmitChanged(Bus, Peer.bNumLock);
            sd_bus_flush(Bus);
        }
        pollfd Watched[2] = {{sd_bus_get_fd(Bus), static_cast<short>(sd_bus_get_events(Bus)), 0}, {0, POLLIN, 0}};
        if (poll(Watched, 2, 20) < 0 && errno != EINTR)
            return 1;
        if ((Watched[1].revents & (POLLIN | POLLHUP)) != 0) {
            char Byte = 0;
            if (read(0, &Byte, 1) <= 0)
                break;
        }
    }
    Note(Peer, Peer.bNumLock ? "end on" : "end off");
    sd_bus_flush_close_unref(Bus);
    return 0;
}
