// The choice of a Wayland session's way from the compositor's globals and
// whether /dev/uinput can be opened, and the line where no way can work.
#include "wayland/announced_globals.h"
#include "wayland_ways.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

constexpr TOfferedGlobal KeyState = {7, 1};
constexpr TOfferedGlobal FakeInput = {9, 4};

struct TChoiceCase {
    const char* Name;
    TCompositorGlobals Globals;
    int UinputError;
    TWaylandChoice Choice;
};

const std::u16string NoWay = u"No way to switch the lock keys of this Wayland session: ";
const std::u16string UinputDenied =
    u"/dev/uinput cannot be opened for writing: Permission denied (root may; a udev rule tagging it uaccess grants it "
    u"to the user at the seat, see man Brimsel)";
const std::u16string PerKeyboard =
    u" keeps them for each keyboard apart, and a keyboard of Brimsel's own would switch its own alone; ";
const std::u16string NotOffered =
    u"the compositor offers Brimsel no org_kde_kwin_keystate and org_kde_kwin_fake_input (KWin offers them to "
    u"/usr/bin/Brimsel where the package's brimsel.desktop is installed)";

// clang-format off
const TChoiceCase ChoiceCases[] = {
    // KWin's way first, whether or not /dev/uinput could be used.
    {"KWin", {false, false, KeyState, FakeInput}, 0, {wwKWin, u""}},
    {"KWinWithoutUinput", {false, false, KeyState, FakeInput}, EACCES, {wwKWin, u""}},
    {"KWinNewerFakeInput", {false, false, KeyState, {9, 6}}, EACCES, {wwKWin, u""}},
    {"FakeInputWithoutKeyboardKey", {false, false, KeyState, {9, 3}}, 0, {wwUinput, u""}},
    {"KeyStateAlone", {false, false, KeyState, {}}, 0, {wwUinput, u""}},
    {"OtherCompositors", {true, false, {}, {}}, 0, {wwUinput, u""}},
    {"Neither", {false, true, {}, {}}, EACCES, {wwGnome, NoWay + UinputDenied + u"; " + NotOffered}},
    {"NoUinputModule", {}, ENOENT, {wwGnome, NoWay + u"there is no /dev/uinput (modprobe uinput); " + NotOffered}},
    {"ReadOnlyFileSystem", {}, EROFS,
     {wwGnome, NoWay + u"/dev/uinput cannot be opened for writing: Read-only file system; " + NotOffered}},
    // The compositors of one state for the seat, as they announce their globals.
    {"Sway", NotedGlobals(SwayGlobals), 0, {wwUinput, u""}},
    {"Cage", NotedGlobals(CageGlobals), 0, {wwUinput, u""}},
    {"Weston", NotedGlobals(WestonGlobals), 0, {wwUinput, u""}},
    {"Mutter", NotedGlobals(MutterGlobals), 0, {wwUinput, u""}},
    {"MutterWithoutUinput", NotedGlobals(MutterGlobals), EACCES, {wwGnome, NoWay + UinputDenied + u"; " + NotOffered}},
    {"KWinToAProgramNoDesktopFileNames", NotedGlobals(KWinGlobals), 0, {wwUinput, u""}},
    // Those of a state for each keyboard: no way, whether or not /dev/uinput
    // could be used, and neither is GNOME's tried for phoc's gtk_shell1.
    {"Phoc", NotedGlobals(PhocGlobals), 0,
     {wwNone, NoWay + u"phoc" + PerKeyboard + u"phoc has no setting for Num Lock at start-up"}},
    {"PhocWithoutUinput", NotedGlobals(PhocGlobals), EACCES,
     {wwNone, NoWay + u"phoc" + PerKeyboard + u"phoc has no setting for Num Lock at start-up"}},
    {"Wayfire", {false, false, {}, {}, pkWayfire}, 0,
     {wwNone, NoWay + u"wayfire" + PerKeyboard + u"wayfire turns Num Lock on at start-up with "
              u"kb_numlock_default_state = true under [input] in wayfire.ini"}},
    {"Hyprland", {false, false, {}, {}, pkHyprland}, ENOENT,
     {wwNone, NoWay + u"Hyprland" + PerKeyboard + u"Hyprland turns Num Lock on at start-up with numlock_by_default = "
              u"true in the input section of hyprland.conf"}},
    {"FakeInputTooOldAndNoUinput", {false, false, KeyState, {9, 3}}, EPERM,
     {wwGnome, NoWay + u"/dev/uinput cannot be opened for writing: Operation not permitted (root may; a udev rule tagging "
              u"it uaccess grants it to the user at the seat, see man Brimsel); KWin offers org_kde_kwin_fake_input at "
              u"version 3, without keyboard_key (KWin 5.27 has it)"}},
};
// clang-format on

void PrintTo(const TChoiceCase& Case, std::ostream* Out) { *Out << Case.Name; }

class WaylandWayTest : public testing::TestWithParam<TChoiceCase> {};

TEST_P(WaylandWayTest, Chosen)
{
    const TChoiceCase& Case = GetParam();
    EXPECT_EQ(ChooseWaylandWay(Case.Globals, Case.UinputError), Case.Choice);
}

INSTANTIATE_TEST_SUITE_P(Table, WaylandWayTest, testing::ValuesIn(ChoiceCases), testing::PrintToStringParamName());

}  // namespace
