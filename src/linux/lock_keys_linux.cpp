#include "lock_keys_linux.h"

#include "console/keyboard.h"
#include "keyboard_error.h"
#include "logind_session.h"
#include "mutter/remote_desktop_calls.h"
#include "utf8.h"
#include "wayland_ways.h"
#include "x11/keyboard.h"
#include "x11/xwayland.h"

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace {

/// The runtime directory logind gives the user Uid, where that user's
/// compositor makes its socket.
std::string UserRuntimeDir(unsigned Uid) { return "/run/user/" + std::to_string(Uid); }

const char* Environment(const char* Name)
{
    const char* Value = std::getenv(Name);
    return Value != nullptr ? Value : "";
}

/// The keyboard sources of a real run: the environment, and the system calls
/// each way makes, which the keyboard opened with them uses to its end.
class TSystemSources final : public TKeyboardSources {
public:
    TSystemSources()
        : FInput(MakeSystemInputCalls()),
          FSockets(MakeSystemSocketCalls()),
          FConsole(MakeSystemConsoleCalls()),
          FRemoteDesktop(MakeSystemRemoteDesktopCalls())
    {
    }

    bool SessionIsWayland() override
    {
        if (IsWaylandSession(std::getenv("WAYLAND_DISPLAY"), std::getenv("XDG_SESSION_TYPE"),
                             std::getenv("WAYLAND_SOCKET")))
            return true;
        // The environment may have lost what it said (sudo, su, pkexec); the
        // session the process runs in has not. Where DISPLAY is kept, the
        // X way knows XWayland by the process behind its socket and reaches
        // the compositor from there, so the X runs need not read this.
        const char* Display = std::getenv("DISPLAY");
        if (Display != nullptr && *Display != '\0')
            return false;
        FLogind = SessionOf("/proc/self/cgroup", "/run/systemd/sessions");
        return FLogind && FLogind->Type == "wayland";
    }

    std::unique_ptr<TLockKeyboard> OpenWayland() override
    {
        // Set only where the environment said nothing of Wayland.
        if (FLogind)
            return OpenWayland(*FLogind);
        TWaylandSession Session{Environment("WAYLAND_DISPLAY"), Environment("XDG_RUNTIME_DIR")};
        // As libwayland-client takes it: the descriptor is the run's now, and
        // no program the run starts is to take it again.
        if (const char* Socket = std::getenv("WAYLAND_SOCKET"); Socket != nullptr) {
            Session.Socket = Socket;
            unsetenv("WAYLAND_SOCKET");
        }
        if (Session.Display.empty())
            Session.NamedBy = u"wayland-0, since XDG_SESSION_TYPE is wayland and WAYLAND_DISPLAY is not set";
        return OpenWaylandSessionKeyboard(*FInput, *FSockets, *FRemoteDesktop, Session);
    }

    const char* DisplayName() override { return std::getenv("DISPLAY"); }

    std::unique_ptr<TLockKeyboard> OpenX11(const std::string& Name) override
    {
        try {
            return OpenX11Keyboard(Name);
        } catch (const EXWaylandDisplay& XWayland) {
            // The compositor behind it, where its user's runtime directory
            // shows it, is the keyboard that counts.
            const std::string RuntimeDir = UserRuntimeDir(XWayland.Server().Uid);
            const std::string Socket = CompositorSocketIn(RuntimeDir);
            if (Socket.empty())
                throw;
            return OpenWaylandSessionKeyboard(
                *FInput, *FSockets, *FRemoteDesktop,
                TWaylandSession{Socket, RuntimeDir, u"the compositor behind the XWayland of " + Utf8ToText(Name)});
        }
    }

    std::unique_ptr<TLockKeyboard> OpenConsole() override { return OpenConsoleKeyboard(*FConsole); }

private:
    /// The compositor of a Wayland session that only logind told of: the
    /// one socket in its user's runtime directory.
    std::unique_ptr<TLockKeyboard> OpenWayland(const TLogindSession& Logind)
    {
        const std::string RuntimeDir = UserRuntimeDir(Logind.Uid);
        const std::string Socket = CompositorSocketIn(RuntimeDir);
        if (Socket.empty()) {
            throw EKeyboardError(u"Brimsel runs in a Wayland session (logind's session " + Utf8ToText(Logind.Id) +
                                 u"), but WAYLAND_DISPLAY is not set and " + Utf8ToText(RuntimeDir) +
                                 u" holds no one wayland-N socket: run Brimsel with the session's WAYLAND_DISPLAY "
                                 u"and XDG_RUNTIME_DIR");
        }
        return OpenWaylandSessionKeyboard(
            *FInput, *FSockets, *FRemoteDesktop,
            TWaylandSession{Socket, RuntimeDir, u"the socket of logind's session " + Utf8ToText(Logind.Id)});
    }

    std::optional<TLogindSession> FLogind;  // read only where the environment says nothing of Wayland
    std::unique_ptr<TInputCalls> FInput;
    std::unique_ptr<TSocketCalls> FSockets;
    std::unique_ptr<TConsoleCalls> FConsole;
    std::unique_ptr<TRemoteDesktopCalls> FRemoteDesktop;
};

/// A real run's lock-key control with the sources it takes its keyboard
/// from. The members go in reverse order, so the keyboard (a device, a
/// connection, a timer) goes before the calls it was made with.
class TSystemLockKeys final : public TLockKeys {
public:
    void SetLedState(TKeyType KeyCode, bool bOn) override { FLockKeys.SetLedState(KeyCode, bOn); }

private:
    TSystemSources FSources;
    TLinuxLockKeys FLockKeys{FSources};
};

std::u16string_view StateWord(bool bOn) { return bOn ? u"on" : u"off"; }

}  // namespace

void TLinuxLockKeys::SetLedState(TKeyType KeyCode, bool bOn)
{
    KeyCode = KnownKey(KeyCode);
    TLockKeyboard& Keyboard = Connected();
    if (!FLearned) {
        Keyboard.LearnStateStrikingIfNeeded(KeyCode);
        FLearned = true;
    }
    // A keyboard may take a request and still leave the key as it was (a key
    // held down, a keymap that ties the key to nothing); only the state read
    // back tells.
    if (!Keyboard.Reach(KeyCode, bOn)) {
        std::u16string Message(LockKeyName(KeyCode));
        Message += u" is still ";
        Message += StateWord(!bOn);
        Message += u" after switching it ";
        Message += StateWord(bOn);
        throw EKeyboardError(Message);
    }
}

TLockKeyboard& TLinuxLockKeys::Connected()
{
    if (FKeyboard)
        return *FKeyboard;
    // In a Wayland session DISPLAY names XWayland, whose lock keys are its
    // own copy: switching them would change nothing the user sees.
    if (FSources.SessionIsWayland()) {
        FKeyboard = FSources.OpenWayland();
        return *FKeyboard;
    }
    const char* Display = FSources.DisplayName();
    if (Display != nullptr && *Display != '\0') {
        // A display that is named but cannot be reached is an error, not a
        // reason to switch some other keyboard instead.
        FKeyboard = FSources.OpenX11(Display);
        return *FKeyboard;
    }
    FKeyboard = FSources.OpenConsole();
    if (!FKeyboard) {
        throw EKeyboardError(u"No keyboard to switch: DISPLAY names no X display, and neither standard input nor "
                             u"/dev/tty is a virtual terminal");
    }
    return *FKeyboard;
}

std::unique_ptr<TLockKeys> MakeSystemLockKeys() { return std::make_unique<TSystemLockKeys>(); }
