// The floor of KWin's way in the Wayland benchmark: the requests Brimsel
// makes to KWin, through libwayland-client linked, and nothing more: no
// bound, no error line, only a status. The connection and the registry's
// round trip, both globals bound (keystate at version 1, fake input at 4),
// fetchStates and a round trip; where Num Lock is not in the state asked for
// (ON or OFF), authenticate, KEY_NUMLOCK pressed and released, and a round
// trip, after which the states KWin sent are read back. KWin offers the two
// globals only to a program that an installed .desktop file names with them,
// so the benchmark installs one for this floor.
//
//   kwin_fake_input_floor ON|OFF
#include "fake-input-client-protocol.h"
#include "keystate-client-protocol.h"

#include <wayland-client.h>

#include <linux/input-event-codes.h>

#include <cstdint>
#include <cstring>

namespace {

/// What the registry and keystate tell, as the listeners keep it.
struct TSeen {
    std::uint32_t KeyState = 0;
    std::uint32_t FakeInput = 0;
    std::uint32_t FakeInputVersion = 0;
    std::uint32_t NumLock = 3;  // none of the protocol's states until KWin tells one
};

void OnGlobal(void* Data, wl_registry* /*Registry*/, std::uint32_t Name, const char* Interface, std::uint32_t Version)
{
    auto& Seen = *static_cast<TSeen*>(Data);
    if (std::strcmp(Interface, org_kde_kwin_keystate_interface.name) == 0)
        Seen.KeyState = Name;
    if (std::strcmp(Interface, org_kde_kwin_fake_input_interface.name) == 0) {
        Seen.FakeInput = Name;
        Seen.FakeInputVersion = Version;
    }
}

void OnGlobalRemove(void* /*Data*/, wl_registry* /*Registry*/, std::uint32_t /*Name*/) {}

void OnStateChanged(void* Data, org_kde_kwin_keystate* /*KeyState*/, std::uint32_t Key, std::uint32_t State)
{
    if (Key == ORG_KDE_KWIN_KEYSTATE_KEY_NUMLOCK)
        static_cast<TSeen*>(Data)->NumLock = State;
}

constexpr wl_registry_listener RegistryListener = {OnGlobal, OnGlobalRemove};
constexpr org_kde_kwin_keystate_listener KeyStateListener = {OnStateChanged};

}  // namespace

int main(int argc, char** argv)
{
    const bool bOn = argc > 1 && std::strcmp(argv[1], "OFF") != 0;
    const std::uint32_t Wanted = bOn ? ORG_KDE_KWIN_KEYSTATE_STATE_LOCKED : ORG_KDE_KWIN_KEYSTATE_STATE_UNLOCKED;
    wl_display* Display = wl_display_connect(nullptr);
    if (Display == nullptr)
        return 1;
    TSeen Seen;
    wl_registry* Registry = wl_display_get_registry(Display);
    wl_registry_add_listener(Registry, &RegistryListener, &Seen);
    int Status = 1;
    if (wl_display_roundtrip(Display) >= 0 && Seen.KeyState != 0 && Seen.FakeInput != 0 && Seen.FakeInputVersion >= 4) {
        auto* KeyState = static_cast<org_kde_kwin_keystate*>(
            wl_registry_bind(Registry, Seen.KeyState, &org_kde_kwin_keystate_interface, 1));
        org_kde_kwin_keystate_add_listener(KeyState, &KeyStateListener, &Seen);
        auto* FakeInput = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(Registry, Seen.FakeInput, &org_kde_kwin_fake_input_interface, 4));
        org_kde_kwin_keystate_fetchStates(KeyState);
        bool bAnswered = wl_display_roundtrip(Display) >= 0;
        if (bAnswered && Seen.NumLock != Wanted) {
            org_kde_kwin_fake_input_authenticate(FakeInput, "Brimsel",
                                                 "Switches a lock key on or off as its user asked");
            org_kde_kwin_fake_input_keyboard_key(FakeInput, KEY_NUMLOCK, 1);
            org_kde_kwin_fake_input_keyboard_key(FakeInput, KEY_NUMLOCK, 0);
            bAnswered = wl_display_roundtrip(Display) >= 0;
        }
        Status = bAnswered && Seen.NumLock == Wanted ? 0 : 1;
        wl_proxy_destroy(reinterpret_cast<wl_proxy*>(FakeInput));
        wl_proxy_destroy(reinterpret_cast<wl_proxy*>(KeyState));
    }
    wl_registry_destroy(Registry);
    wl_display_disconnect(Display);
    return Status;
}
