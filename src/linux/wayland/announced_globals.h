// The globals each compositor announced to a client, as weston-info listed
// them in the vm tests' guest on Debian 12 (run as tests/vm/compositor.sh
// starts each), in the order announced, and the facts noted from them: the
// unit tests' compositors, as they are.
#pragma once

#include "wayland/connection.h"

#include <cstdint>
#include <vector>

/// One global as announced: its interface and version.
struct TAnnouncedGlobal {
    const char* Interface;
    std::uint32_t Version;
};

using TAnnouncedGlobals = std::vector<TAnnouncedGlobal>;

/// What NoteGlobal makes of Announced, named 1, 2, ... in order.
inline TCompositorGlobals NotedGlobals(const TAnnouncedGlobals& Announced)
{
    TCompositorGlobals Globals;
    for (std::uint32_t Name = 1; const TAnnouncedGlobal& Global : Announced)
        NoteGlobal(Globals, Global.Interface, Name++, Global.Version);
    return Globals;
}
// clang-format off

/// weston 10.0.1, its DRM back end, as root.
inline const TAnnouncedGlobals WestonGlobals = {
    {"wl_compositor", 4}, {"wl_subcompositor", 1}, {"wp_viewporter", 1}, {"zxdg_output_manager_v1", 2},
    {"wp_presentation", 1}, {"zwp_relative_pointer_manager_v1", 1}, {"zwp_pointer_constraints_v1", 1},
    {"zwp_input_timestamps_manager_v1", 1}, {"wl_data_device_manager", 3}, {"wl_shm", 1}, {"wl_seat", 7},
    {"weston_content_protection", 1}, {"wl_output", 3}, {"zwp_input_panel_v1", 1}, {"zwp_input_method_v1", 1},
    {"zwp_text_input_manager_v1", 1}, {"xdg_wm_base", 3}, {"weston_desktop_shell", 1}, {"weston_screenshooter", 1},
};

/// sway 1.7 under seatd, headless.
inline const TAnnouncedGlobals SwayGlobals = {
    {"wl_shm", 1}, {"wl_compositor", 4}, {"wl_subcompositor", 1}, {"wl_data_device_manager", 3},
    {"zwlr_gamma_control_manager_v1", 1}, {"zxdg_output_manager_v1", 3}, {"org_kde_kwin_idle", 1},
    {"zwp_idle_inhibit_manager_v1", 1}, {"zwlr_layer_shell_v1", 4}, {"xdg_wm_base", 2}, {"zwp_tablet_manager_v2", 1},
    {"org_kde_kwin_server_decoration_manager", 1}, {"zxdg_decoration_manager_v1", 1},
    {"zwp_relative_pointer_manager_v1", 1}, {"zwp_pointer_constraints_v1", 1}, {"wp_presentation", 1},
    {"zwlr_output_manager_v1", 2}, {"zwlr_output_power_manager_v1", 1}, {"zwp_input_method_manager_v2", 1},
    {"zwp_text_input_manager_v3", 1}, {"zwlr_foreign_toplevel_manager_v1", 3}, {"zwlr_export_dmabuf_manager_v1", 1},
    {"zwlr_screencopy_manager_v1", 3}, {"zwlr_data_control_manager_v1", 2},
    {"zwp_primary_selection_device_manager_v1", 1}, {"wp_viewporter", 1}, {"zxdg_exporter_v1", 1},
    {"zxdg_importer_v1", 1}, {"zxdg_exporter_v2", 1}, {"zxdg_importer_v2", 1}, {"xdg_activation_v1", 1},
    {"zwp_virtual_keyboard_manager_v1", 1}, {"zwlr_virtual_pointer_manager_v1", 2},
    {"zwlr_input_inhibit_manager_v1", 1}, {"zwp_keyboard_shortcuts_inhibit_manager_v1", 1}, {"wl_seat", 7},
    {"zwp_pointer_gestures_v1", 3}, {"wl_output", 4},
};

/// cage 0.1.4 under seatd, headless.
inline const TAnnouncedGlobals CageGlobals = {
    {"wl_shm", 1}, {"wl_compositor", 4}, {"wl_subcompositor", 1}, {"wl_data_device_manager", 3}, {"wl_seat", 7},
    {"org_kde_kwin_idle", 1}, {"zwp_idle_inhibit_manager_v1", 1}, {"xdg_wm_base", 2},
    {"zxdg_decoration_manager_v1", 1}, {"org_kde_kwin_server_decoration_manager", 1},
    {"zwlr_export_dmabuf_manager_v1", 1}, {"zwlr_screencopy_manager_v1", 3}, {"zxdg_output_manager_v1", 3},
    {"zwlr_gamma_control_manager_v1", 1}, {"wl_output", 4},
};

/// phoc 0.24.0 under seatd, headless.
inline const TAnnouncedGlobals PhocGlobals = {
    {"wl_data_device_manager", 3}, {"wl_shm", 1}, {"wl_compositor", 4}, {"wl_subcompositor", 1},
    {"zxdg_output_manager_v1", 3}, {"xdg_wm_base", 2}, {"zwlr_layer_shell_v1", 4},
    {"zphoc_layer_shell_effects_v1", 1}, {"zwp_tablet_manager_v2", 1}, {"zwlr_gamma_control_manager_v1", 1},
    {"zwlr_export_dmabuf_manager_v1", 1}, {"org_kde_kwin_server_decoration_manager", 1}, {"org_kde_kwin_idle", 1},
    {"zwp_primary_selection_device_manager_v1", 1}, {"zwlr_input_inhibit_manager_v1", 1},
    {"zwp_input_method_manager_v2", 1}, {"zwp_text_input_manager_v3", 1}, {"gtk_shell1", 3}, {"phosh_private", 6},
    {"xdg_activation_v1", 1}, {"zwp_virtual_keyboard_manager_v1", 1}, {"zwlr_virtual_pointer_manager_v1", 2},
    {"zwlr_screencopy_manager_v1", 3}, {"zxdg_decoration_manager_v1", 1}, {"wp_viewporter", 1},
    {"zxdg_exporter_v1", 1}, {"zxdg_importer_v1", 1}, {"zxdg_exporter_v2", 1}, {"zxdg_importer_v2", 1},
    {"zwp_pointer_constraints_v1", 1}, {"wp_presentation", 1}, {"zwlr_foreign_toplevel_manager_v1", 3},
    {"zwp_relative_pointer_manager_v1", 1}, {"zwp_pointer_gestures_v1", 3}, {"zwlr_output_manager_v1", 2},
    {"zwlr_output_power_manager_v1", 1}, {"zwlr_data_control_manager_v1", 2}, {"wl_output", 4}, {"wl_seat", 7},
};

/// mutter 43.8 in a logind session, its DRM back end.
inline const TAnnouncedGlobals MutterGlobals = {
    {"wl_compositor", 5}, {"wl_shm", 1}, {"wl_output", 3}, {"zxdg_output_manager_v1", 3},
    {"wl_data_device_manager", 3}, {"zwp_primary_selection_device_manager_v1", 1}, {"wl_subcompositor", 1},
    {"xdg_wm_base", 4}, {"gtk_shell1", 5}, {"wp_viewporter", 1}, {"zwp_pointer_gestures_v1", 3},
    {"zwp_tablet_manager_v2", 1}, {"wl_seat", 8}, {"zwp_relative_pointer_manager_v1", 1},
    {"zwp_pointer_constraints_v1", 1}, {"zxdg_exporter_v1", 1}, {"zxdg_importer_v1", 1},
    {"wp_single_pixel_buffer_manager_v1", 1}, {"zwp_keyboard_shortcuts_inhibit_manager_v1", 1},
    {"zwp_text_input_manager_v3", 1}, {"wp_presentation", 1}, {"xdg_activation_v1", 1},
};

/// KWin 5.27.5 in a logind session, its DRM back end, to a program no .desktop file names: the
/// globals it keeps for those are not announced, which leaves gaps in its numbering.
inline const TAnnouncedGlobals KWinGlobals = {
    {"wl_compositor", 5}, {"zwp_tablet_manager_v2", 1}, {"zwp_keyboard_shortcuts_inhibit_manager_v1", 1},
    {"xdg_wm_base", 4}, {"zwlr_layer_shell_v1", 3}, {"zxdg_decoration_manager_v1", 1}, {"wp_viewporter", 1},
    {"wp_fractional_scale_manager_v1", 1}, {"wl_shm", 1}, {"wl_seat", 8}, {"zwp_pointer_gestures_v1", 3},
    {"zwp_pointer_constraints_v1", 1}, {"zwp_relative_pointer_manager_v1", 1}, {"wl_data_device_manager", 3},
    {"zwlr_data_control_manager_v1", 2}, {"zwp_primary_selection_device_manager_v1", 1}, {"org_kde_kwin_idle", 1},
    {"zwp_idle_inhibit_manager_v1", 1}, {"ext_idle_notifier_v1", 1}, {"org_kde_plasma_shell", 8},
    {"org_kde_kwin_appmenu_manager", 1}, {"org_kde_kwin_server_decoration_palette_manager", 1},
    {"org_kde_plasma_virtual_desktop_management", 2}, {"org_kde_kwin_shadow_manager", 2},
    {"org_kde_kwin_dpms_manager", 1}, {"org_kde_kwin_server_decoration_manager", 1}, {"kde_output_management_v2", 3},
    {"zxdg_output_manager_v1", 3}, {"wl_subcompositor", 1}, {"zxdg_exporter_v2", 1}, {"zxdg_importer_v2", 1},
    {"xdg_activation_v1", 1}, {"wp_content_type_manager_v1", 1}, {"wp_tearing_control_manager_v1", 1},
    {"kde_output_device_v2", 2}, {"wl_output", 4}, {"wp_drm_lease_device_v1", 1}, {"kde_output_order_v1", 1},
    {"zwp_text_input_manager_v1", 1}, {"zwp_text_input_manager_v2", 1}, {"zwp_text_input_manager_v3", 1},
};
// clang-format on
