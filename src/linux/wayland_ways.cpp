// The choice of a Wayland session's way, and the keyboard opened on it.
#include "wayland_ways.h"

#include "keyboard_error.h"
#include "kwin/client_calls.h"
#include "kwin/keyboard.h"
#include "mutter/keyboard.h"
#include "system_error.h"
#include "utf8.h"
#include "wayland/client_connection.h"
#include "wayland/device.h"
#include "wayland/keyboard.h"

#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>
#include <utility>

namespace {

/// How the line begins where no way can switch the session's lock keys.
constexpr std::u16string_view NoWay = u"No way to switch the lock keys of this Wayland session: ";

/// 0 where /dev/uinput can be opened for writing by this process (its
/// effective ids, as open() has it), else the errno value why not.
int UinputAccess() { return faccessat(AT_FDCWD, "/dev/uinput", W_OK, AT_EACCESS) == 0 ? 0 : errno; }

/// The line for Compositor, which keeps a lock state for each keyboard, with
/// what it offers instead.
std::u16string PerKeyboardLine(const std::u16string& Compositor, const std::u16string& Instead)
{
    return std::u16string(NoWay) + Compositor +
           u" keeps them for each keyboard apart, and a keyboard of Brimsel's own would switch its own alone; " +
           Instead;
}

/// Why KWin's way is not offered, in a few words, and what would make it so.
std::u16string WhyNotKWin(const TCompositorGlobals& Globals)
{
    if (Globals.KeyState.Name != 0 && Globals.FakeInput.Name != 0) {
        return u"KWin offers org_kde_kwin_fake_input at version " +
               Utf8ToText(std::to_string(Globals.FakeInput.Version)) + u", without keyboard_key (KWin 5.27 has it)";
    }
    return u"the compositor offers Brimsel no org_kde_kwin_keystate and org_kde_kwin_fake_input (KWin offers them to "
           u"/usr/bin/Brimsel where the package's brimsel.desktop is installed)";
}

/// Why /dev/uinput cannot be used, in a few words, and what would make it so.
std::u16string WhyNotUinput(int Error)
{
    if (UinputMissing(Error))
        return u"there is no /dev/uinput (modprobe uinput)";
    return u"/dev/uinput cannot be opened for writing: " + SystemErrorText(Error) + UinputPermissionHint(Error);
}

/// Why a compositor that keeps a lock state for each keyboard cannot have
/// it switched, and its own setting for Num Lock at start-up.
std::u16string WhyNotPerKeyboard(TPerKeyboardCompositor Compositor)
{
    switch (Compositor) {
    case pkPhoc: return PerKeyboardLine(u"phoc", u"phoc has no setting for Num Lock at start-up");
    case pkWayfire:
        return PerKeyboardLine(u"wayfire",
                               u"wayfire turns Num Lock on at start-up with kb_numlock_default_state = true under "
                               u"[input] in wayfire.ini");
    case pkHyprland:
        return PerKeyboardLine(u"Hyprland", u"Hyprland turns Num Lock on at start-up with numlock_by_default = true "
                                            u"in the input section of hyprland.conf");
    case pkNone: break;
    }
    return {};
}

}  // namespace

TWaylandChoice ChooseWaylandWay(const TCompositorGlobals& Globals, int UinputError)
{
    if (OffersKWinWay(Globals))
        return {wwKWin, {}};
    if (Globals.PerKeyboard != pkNone)
        return {wwNone, WhyNotPerKeyboard(Globals.PerKeyboard)};
    if (UinputError == 0)
        return {wwUinput, {}};
    return {wwGnome, std::u16string(NoWay) + WhyNotUinput(UinputError) + u"; " + WhyNotKWin(Globals)};
}

std::unique_ptr<TLockKeyboard> OpenWaylandSessionKeyboard(TInputCalls& Input, TSocketCalls& Sockets,
                                                          TRemoteDesktopCalls& RemoteDesktop,
                                                          const TWaylandSession& Session)
{
    // The bound starts before the connect(): it is the run's.
    const std::chrono::steady_clock::time_point RunDeadline = Input.Now() + CompositorBound;
    std::unique_ptr<TClientConnection> Connection = OpenClientConnection(Sockets, Session);
    Connection->RoundTrip(RunDeadline);
    const TCompositorGlobals& Globals = Connection->Globals();
    const TWaylandChoice Choice = ChooseWaylandWay(Globals, OffersKWinWay(Globals) ? 0 : UinputAccess());
    switch (Choice.Way) {
    case wwKWin:
        return std::make_unique<TKWinKeyboard>(std::make_unique<TKWinClientCalls>(std::move(Connection)), RunDeadline);
    case wwUinput: return std::make_unique<TWaylandKeyboard>(Input, std::move(Connection), RunDeadline);
    case wwNone: throw EKeyboardError(Choice.Why);
    case wwGnome: break;
    }
    // GNOME's way needs nothing of the compositor's connection, which goes
    // first; the bus's calls end by the same deadline.
    Connection.reset();
    std::u16string Why;
    if (std::unique_ptr<TLockKeyboard> Keyboard = OpenMutterKeyboard(RemoteDesktop, RunDeadline, Why))
        return Keyboard;
    throw EKeyboardError(Choice.Why + u"; GNOME's RemoteDesktop: " + Why);
}
