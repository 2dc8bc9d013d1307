// The floor of GNOME's way in the Wayland benchmark: the calls Brimsel makes
// to mutter, and nothing more: no bound, no error line, only a status. First
// the compositor's connection and the round trip for its globals, which
// Brimsel needs to choose its way, closed again; then, on the session bus,
// CreateSession and the lock's property; where it differs from the state
// asked for (ON or OFF), the watch of the session's PropertiesChanged, Start,
// Num_Lock's keysym pressed and released, and the property read at once and
// again at each change (or every 100 ms) until it has the new value; then
// Stop, sent without waiting for its reply, whether or not anything was
// struck, and the connection closed.
//
//   remote_desktop_floor ON|OFF
#include <systemd/sd-bus.h>
#include <wayland-client.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

constexpr const char* BusName = "org.gnome.Mutter.RemoteDesktop";
constexpr const char* SessionInterface = "org.gnome.Mutter.RemoteDesktop.Session";

/// The session's NumLockState; false, with bRead false, where it cannot be
/// read.
bool NumLockState(sd_bus* Bus, const std::string& Session, bool& bRead)
{
    int Value = 0;
    sd_bus_error Error = SD_BUS_ERROR_NULL;
    bRead = sd_bus_get_property_trivial(Bus, BusName, Session.c_str(), SessionInterface, "NumLockState", &Error, 'b',
                                        &Value) >= 0;
    sd_bus_error_free(&Error);
    return Value != 0;
}

/// Counts the session's PropertiesChanged.
int Changed(sd_bus_message* /*Message*/, void* Count, sd_bus_error* /*Error*/)
{
    ++*static_cast<int*>(Count);
    return 0;
}

/// Whether the compositor answers the round trip for its globals.
bool CompositorAnswers()
{
    wl_display* Display = wl_display_connect(nullptr);
    if (Display == nullptr)
        return false;
    wl_registry* Registry = wl_display_get_registry(Display);
    const bool bAnswered = wl_display_roundtrip(Display) >= 0;
    wl_registry_destroy(Registry);
    wl_display_disconnect(Display);
    return bAnswered;
}

/// Returns once a PropertiesChanged has been counted, or at Until.
void WaitForChange(sd_bus* Bus, int& Count, std::chrono::steady_clock::time_point Until)
{
    for (;;) {
        while (sd_bus_process(Bus, nullptr) > 0) {
        }
        const auto Left = std::chrono::ceil<std::chrono::microseconds>(Until - std::chrono::steady_clock::now());
        if (Count != 0 || Left.count() <= 0)
            break;
        sd_bus_wait(Bus, static_cast<std::uint64_t>(Left.count()));
    }
    Count = 0;
}

int Call(sd_bus* Bus, const std::string& Session, const char* Member)
{
    return sd_bus_call_method(Bus, BusName, Session.c_str(), SessionInterface, Member, nullptr, nullptr, "");
}

}  // namespace

int main(int argc, char** argv)
{
    const bool bOn = argc > 1 && std::strcmp(argv[1], "OFF") != 0;
    if (!CompositorAnswers())
        return 1;
    sd_bus* Bus = nullptr;
    if (sd_bus_open_user(&Bus) < 0)
        return 1;
    int Status = 1;
    sd_bus_message* Reply = nullptr;
    const char* Path = nullptr;
    if (sd_bus_call_method(Bus, BusName, "/org/gnome/Mutter/RemoteDesktop", "org.gnome.Mutter.RemoteDesktop",
                           "CreateSession", nullptr, &Reply, "") >= 0 &&
        sd_bus_message_read(Reply, "o", &Path) >= 0) {
        const std::string Session = Path;
        bool bRead = false;
        bool bState = NumLockState(Bus, Session, bRead);
        if (bRead && bState != bOn) {
            int Count = 0;
            sd_bus_match_signal(Bus, nullptr, nullptr, Session.c_str(), "org.freedesktop.DBus.Properties",
                                "PropertiesChanged", Changed, &Count);
            if (Call(Bus, Session, "Start") >= 0 &&
                sd_bus_call_method(Bus, BusName, Session.c_str(), SessionInterface, "NotifyKeyboardKeysym", nullptr,
                                   nullptr, "ub", std::uint32_t{0xff7f}, 1) >= 0 &&
                sd_bus_call_method(Bus, BusName, Session.c_str(), SessionInterface, "NotifyKeyboardKeysym", nullptr,
                                   nullptr, "ub", std::uint32_t{0xff7f}, 0) >= 0) {
                bState = NumLockState(Bus, Session, bRead);
                for (int Tries = 0; bRead && bState != bOn && Tries < 100; ++Tries) {
                    WaitForChange(Bus, Count, std::chrono::steady_clock::now() + std::chrono::milliseconds(100));
                    bState = NumLockState(Bus, Session, bRead);
                }
            }
        }
        sd_bus_call_method_async(Bus, nullptr, BusName, Session.c_str(), SessionInterface, "Stop", nullptr, nullptr,
                                 nullptr);
        Status = bRead && bState == bOn ? 0 : 1;
    }
    sd_bus_message_unref(Reply);
    sd_bus_close_unref(Bus);
    return Status;
}
