// The facts the ways choose by, read from each global as it is announced.
#include "wayland/connection.h"

#include <string_view>

void NoteGlobal(TCompositorGlobals& Globals, const char* Interface, std::uint32_t Name, std::uint32_t Version)
{
    const std::string_view Text = Interface != nullptr ? Interface : "";
    // Each compositor by a global only it offers: mutter's (GNOME Shell's
    // too) and weston's. A compositor that also offers wlroots' own globals
    // is taken for wlroots.
    if (Text.starts_with("zwlr_") && Text != "zwlr_layer_shell_v1")
        Globals.bWlroots = true;
    if (Text == "gtk_shell1" || Text.starts_with("weston_"))
        Globals.bReportsItsState = true;
    if (Text == "phosh_private" || Text.starts_with("zphoc_"))
        Globals.PerKeyboard = pkPhoc;
    if (Text.starts_with("zwf_"))
        Globals.PerKeyboard = pkWayfire;
    if (Text.starts_with("hyprland_"))
        Globals.PerKeyboard = pkHyprland;
    if (Text == "org_kde_kwin_keystate")
        Globals.KeyState = {Name, Version};
    if (Text == "org_kde_kwin_fake_input")
        Globals.FakeInput = {Name, Version};
}

void NoteGlobalRemoved(TCompositorGlobals& Globals, std::uint32_t Name)
{
    for (TOfferedGlobal* Global : {&Globals.KeyState, &Globals.FakeInput}) {
        if (Name != 0 && Global->Name == Name)
            *Global = {};
    }
}

bool WritesItsState(const TCompositorGlobals& Globals)
{
    return Globals.bReportsItsState && !Globals.bWlroots && Globals.PerKeyboard == pkNone;
}
