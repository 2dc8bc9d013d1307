// The facts read from the globals each compositor announces: which writes its
// real state to a new keyboard, and which keeps a state for each keyboard.
#include "wayland/announced_globals.h"
#include "wayland/connection.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct TFamilyCase {
    const char* Name;
    TAnnouncedGlobals Announced;
    bool bWritesItsState;
    TPerKeyboardCompositor PerKeyboard;
};

// clang-format off
const TFamilyCase FamilyCases[] = {
    {"Weston", WestonGlobals, true, pkNone},
    {"Mutter", MutterGlobals, true, pkNone},
    // KWin offers wlroots' data control and is not believed about every light off.
    {"KWin", KWinGlobals, false, pkNone},
    {"Sway", SwayGlobals, false, pkNone},
    {"Cage", CageGlobals, false, pkNone},
    // phoc offers GNOME's gtk_shell1 beside wlroots' globals and its own.
    {"Phoc", PhocGlobals, false, pkPhoc},
    {"PhocByItsLayerShellEffectsAlone", {{"wl_compositor", 4}, {"zphoc_layer_shell_effects_v1", 1}}, false, pkPhoc},
    {"PhocByPhoshPrivateAlone", {{"gtk_shell1", 3}, {"phosh_private", 6}}, false, pkPhoc},
    // mutter's gtk_shell1 without a global of wlroots' own.
    {"GtkShellAlone", {{"wl_compositor", 4}, {"gtk_shell1", 5}, {"wl_seat", 8}}, true, pkNone},
    // wayfire and Hyprland by the globals of their own that they offer.
    {"Wayfire", {{"wl_compositor", 4}, {"zwf_shell_manager_v2", 1}, {"zwlr_screencopy_manager_v1", 3}}, false,
     pkWayfire},
    {"Hyprland", {{"wl_compositor", 4}, {"hyprland_toplevel_export_manager_v1", 1}}, false, pkHyprland},
    // A name that merely contains another's prefix says nothing.
    {"PrefixesInsideNames", {{"wl_compositor", 4}, {"x_zwf_thing", 1}, {"my_hyprland_thing", 1}}, false, pkNone},
    {"Nothing", {}, false, pkNone},
};
// clang-format on

void PrintTo(const TFamilyCase& Case, std::ostream* Out) { *Out << Case.Name; }

class CompositorFamilyTest : public testing::TestWithParam<TFamilyCase> {};

TEST_P(CompositorFamilyTest, FromItsGlobals)
{
    const TFamilyCase& Case = GetParam();
    const TCompositorGlobals Globals = NotedGlobals(Case.Announced);
    EXPECT_EQ(WritesItsState(Globals), Case.bWritesItsState);
    EXPECT_EQ(Globals.PerKeyboard, Case.PerKeyboard);
}

INSTANTIATE_TEST_SUITE_P(Table, CompositorFamilyTest, testing::ValuesIn(FamilyCases),
                         testing::PrintToStringParamName());

}  // namespace
