// The seam between the X11 keyboard and the X server: the few requests the
// keyboard makes, in XCB's terms. A request is sent at once and hands back a
// cookie; its reply is waited for on its own, so requests that do not depend
// on each other are sent together and share one round trip.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/// How long a run waits for the X server, in seconds, from the start of the
/// connection to its last reply; past it the run ends with an error.
constexpr unsigned XAnswerSeconds = 5;

/// A request on its way: its sequence number.
using TXCookie = unsigned;

/// Why a reply did not come.
enum class TXFailure {
    None,
    Refused,  // the server answered with an X error
    Lost,  // the connection broke
    TimedOut,  // the server did not answer within XAnswerSeconds
};

/// The answer to one request: its value where Failure is None.
template <class T> struct TXReply {
    T Value{};
    TXFailure Failure = TXFailure::None;
    unsigned ErrorCode = 0;  // the X error's code, where Refused
};

/// What a request without a reply gives back: only whether it failed.
struct TXDone {};

/// The extensions the keyboard asks for.
enum class TXExtension { Xkb, XTest };

/// For each of the 16 XKB virtual modifiers, the real modifiers it stands for.
using TVirtualModMasks = std::array<std::uint8_t, 16>;
/// For each of the 16 XKB virtual modifiers, the atom of its name (0 for none).
using TVirtualModNames = std::array<std::uint32_t, 16>;

/// The core keyboard mapping: KeysymsPerKeycode keysyms for each key from
/// MinKeycode on.
struct TKeyboardMapping {
    unsigned MinKeycode = 0;
    unsigned KeysymsPerKeycode = 0;
    std::vector<std::uint32_t> Keysyms;
};

/// The core modifier mapping: KeycodesPerModifier keys (0 for none) for each
/// of the eight real modifiers, Shift first.
struct TModifierMapping {
    unsigned KeycodesPerModifier = 0;
    std::vector<std::uint8_t> Keycodes;
};

/// One open connection to an X display, on its default screen and the core
/// keyboard. Requests are queued and go out with the next wait for a reply;
/// the destructor closes the connection, which also ends a server grab.
class TXConnection {
public:
    virtual ~TXConnection() = default;

    /// QueryExtension, for XKEYBOARD or XTEST: whether the server has it.
    virtual TXCookie QueryExtension(TXExtension Extension) = 0;
    virtual TXReply<bool> QueryExtensionReply(TXCookie Cookie) = 0;
    /// InternAtom with only-if-exists: the atom named Name, 0 when the server has none.
    virtual TXCookie InternAtom(const std::string& Name) = 0;
    virtual TXReply<std::uint32_t> InternAtomReply(TXCookie Cookie) = 0;
    /// XkbUseExtension: whether the server takes this client's XKB version.
    virtual TXCookie XkbUseExtension() = 0;
    virtual TXReply<bool> XkbUseExtensionReply(TXCookie Cookie) = 0;
    /// XkbGetMap, the virtual modifiers part only.
    virtual TXCookie XkbGetMap() = 0;
    virtual TXReply<TVirtualModMasks> XkbGetMapReply(TXCookie Cookie) = 0;
    /// XkbGetNames, the virtual modifiers' names only.
    virtual TXCookie XkbGetNames() = 0;
    virtual TXReply<TVirtualModNames> XkbGetNamesReply(TXCookie Cookie) = 0;
    /// XkbGetState: the locked real modifiers.
    virtual TXCookie XkbGetState() = 0;
    virtual TXReply<unsigned> XkbGetStateReply(TXCookie Cookie) = 0;
    /// XkbLatchLockState: locks the modifiers in AffectModLocks that are in
    /// ModLocks and unlocks the others.
    virtual TXCookie XkbLatchLockState(unsigned AffectModLocks, unsigned ModLocks) = 0;
    /// GrabServer: no other client is served until the connection closes.
    virtual TXCookie GrabServer() = 0;
    /// QueryPointer on the root window: the modifiers in effect, as the core
    /// protocol reports them.
    virtual TXCookie QueryPointer() = 0;
    virtual TXReply<unsigned> QueryPointerReply(TXCookie Cookie) = 0;
    /// GetKeyboardMapping, for every key.
    virtual TXCookie GetKeyboardMapping() = 0;
    virtual TXReply<TKeyboardMapping> GetKeyboardMappingReply(TXCookie Cookie) = 0;
    virtual TXCookie GetModifierMapping() = 0;
    virtual TXReply<TModifierMapping> GetModifierMappingReply(TXCookie Cookie) = 0;
    /// XTest's FakeInput: a press or a release of Keycode.
    virtual TXCookie XTestFakeInput(unsigned Keycode, bool bPress) = 0;
    /// The outcome of a request without a reply (XkbLatchLockState,
    /// GrabServer, XTestFakeInput). Waits for the server only where no later
    /// reply has shown that it has handled the request.
    virtual TXReply<TXDone> Check(TXCookie Cookie) = 0;
};

/// Connects to the X display Name within XAnswerSeconds; raises EKeyboardError
/// saying why when it cannot. The same bound then holds for every reply.
std::unique_ptr<TXConnection> OpenXConnection(const std::string& Name);
