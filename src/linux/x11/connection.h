// The seam between the X11 keyboard and the X server: the few requests the
// keyboard makes, in XCB's terms. A request is queued at once and hands back a
// cookie; the queue goes out with the next wait for a reply, so requests that
// do not depend on each other share one round trip.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/// How long a run waits for the X server, in seconds, from the start of the
/// connection to its last reply; past it the run ends with an error.
constexpr unsigned XAnswerSeconds = 5;

/// A request on its way, as the connection tells it from the others: its
/// sequence number, or for QueryExtension the extension asked about. As
/// libxcb's cookies, each request has a type of its own, tagged by the
/// request whose reply it waits for, so a reply is read only with a cookie
/// of its own request: a QueryPointer cookie handed to XkbGetStateReply does
/// not compile.
template <class TRequest> struct TXCookie {
    unsigned Id = 0;
};

using TXQueryExtensionCookie = TXCookie<struct TXQueryExtensionRequest>;
using TXGetKeyboardMappingCookie = TXCookie<struct TXGetKeyboardMappingRequest>;
using TXGetModifierMappingCookie = TXCookie<struct TXGetModifierMappingRequest>;
using TXQueryPointerCookie = TXCookie<struct TXQueryPointerRequest>;
using TXQueryKeymapCookie = TXCookie<struct TXQueryKeymapRequest>;
using TXkbUseExtensionCookie = TXCookie<struct TXkbUseExtensionRequest>;
using TXkbGetStateCookie = TXCookie<struct TXkbGetStateRequest>;
using TXInternAtomCookie = TXCookie<struct TXInternAtomRequest>;
using TXkbGetNamesCookie = TXCookie<struct TXkbGetNamesRequest>;
using TXkbGetMapCookie = TXCookie<struct TXkbGetMapRequest>;
/// The cookie of a request without a reply (XkbLatchLockState, GrabServer,
/// XTestStroke), whose outcome Check reads: one type for them all, as
/// libxcb's xcb_void_cookie_t.
using TXVoidCookie = TXCookie<struct TXVoidRequest>;

/// Why a reply did not come.
enum class TXFailure {
    xfNone,
    xfRefused,  // the server answered with an X error
    xfLost,  // the connection broke
    xfTimedOut,  // the server did not answer within XAnswerSeconds
    xfNoLibrary,  // the library that makes the request could not be loaded
    xfMalformed,  // the reply came, but holds less than its counts claim, or parts not asked for
};

/// How a request failed, where it did.
struct TXFault {
    TXFailure Failure = TXFailure::xfNone;
    unsigned ErrorCode = 0;  // the X error's code, where xfRefused
    unsigned XkbFirstError = 0;  // where xfRefused: XKB's first error code on this server, 0 before it is known
    // Why the library could not be loaded, where xfNoLibrary; what does not
    // add up, where xfMalformed ("8 × 255 keycodes in 16 bytes").
    std::string Reason;
};

/// The answer to one request: its value where Failure is xfNone.
template <class T> struct TXReply : TXFault {
    using TValue = T;
    T Value{};
};

/// What a request without a reply gives back: only whether it failed.
struct TXDone {};

/// The extensions the keyboard asks for.
enum class TXExtension { xeXkb, xeXTest };

/// The core keyboard mapping as the keyboard reads it: the first keysym of
/// each key from MinKeycode on, at the first level of the first group (0
/// where the key has none there), the one that makes it a lock key. The
/// other levels are not kept.
struct TKeyboardMapping {
    unsigned MinKeycode = 0;
    std::vector<std::uint32_t> FirstKeysyms;
};

/// The core modifier mapping: KeycodesPerModifier keys (0 for none) for each
/// of the eight real modifiers, Shift first.
struct TModifierMapping {
    unsigned KeycodesPerModifier = 0;
    std::vector<std::uint8_t> Keycodes;
};

/// XKB has sixteen virtual modifiers, each known by an index.
constexpr std::size_t XkbVirtualModCount = 16;

/// XkbGetNames' virtual-modifier names: each index's name as an atom, 0 for
/// an index without a name.
using TXkbVirtualModNames = std::array<std::uint32_t, XkbVirtualModCount>;

/// XkbGetMap's virtual-modifier part: the real modifiers each virtual
/// modifier stands for, as the server computes them from the keymap's keys.
using TXkbVirtualMods = std::array<std::uint8_t, XkbVirtualModCount>;

/// QueryKeymap's answer: one bit for each of the 256 keycodes, set while the
/// key is down; keycode K is bit K % 8 of byte K / 8.
using TKeysDown = std::array<std::uint8_t, 32>;

/// One open connection to an X display, on its default screen and the core
/// keyboard. Requests are queued and go out with the next wait for a reply;
/// the destructor closes the connection, which also ends a server grab.
class TXConnection {
public:
    virtual ~TXConnection() = default;

    /// QueryExtension, for XKEYBOARD or XTEST: whether the server has it.
    /// Asking for XTEST loads the library that strikes keys.
    virtual TXQueryExtensionCookie QueryExtension(TXExtension Extension) = 0;
    virtual TXReply<bool> QueryExtensionReply(TXQueryExtensionCookie Cookie) = 0;
    /// GetKeyboardMapping, for every key.
    virtual TXGetKeyboardMappingCookie GetKeyboardMapping() = 0;
    virtual TXReply<TKeyboardMapping> GetKeyboardMappingReply(TXGetKeyboardMappingCookie Cookie) = 0;
    virtual TXGetModifierMappingCookie GetModifierMapping() = 0;
    virtual TXReply<TModifierMapping> GetModifierMappingReply(TXGetModifierMappingCookie Cookie) = 0;
    /// QueryPointer on the root window: the modifiers in effect, as the core
    /// protocol reports them (locked ones, and those of keys held down).
    virtual TXQueryPointerCookie QueryPointer() = 0;
    virtual TXReply<unsigned> QueryPointerReply(TXQueryPointerCookie Cookie) = 0;
    /// QueryKeymap: which keys are down.
    virtual TXQueryKeymapCookie QueryKeymap() = 0;
    virtual TXReply<TKeysDown> QueryKeymapReply(TXQueryKeymapCookie Cookie) = 0;
    /// XkbUseExtension: whether the server takes this client's XKB version.
    virtual TXkbUseExtensionCookie XkbUseExtension() = 0;
    virtual TXReply<bool> XkbUseExtensionReply(TXkbUseExtensionCookie Cookie) = 0;
    /// XkbGetState: the locked real modifiers.
    virtual TXkbGetStateCookie XkbGetState() = 0;
    virtual TXReply<unsigned> XkbGetStateReply(TXkbGetStateCookie Cookie) = 0;
    /// InternAtom of Name, without making it: its atom, 0 where the server
    /// has no such name.
    virtual TXInternAtomCookie InternAtom(const char* Name) = 0;
    virtual TXReply<std::uint32_t> InternAtomReply(TXInternAtomCookie Cookie) = 0;
    /// XkbGetNames of the virtual modifiers' names.
    virtual TXkbGetNamesCookie XkbGetNames() = 0;
    virtual TXReply<TXkbVirtualModNames> XkbGetNamesReply(TXkbGetNamesCookie Cookie) = 0;
    /// XkbGetMap of the virtual modifiers' real modifiers.
    virtual TXkbGetMapCookie XkbGetMap() = 0;
    virtual TXReply<TXkbVirtualMods> XkbGetMapReply(TXkbGetMapCookie Cookie) = 0;
    /// XkbLatchLockState: locks the modifiers in AffectModLocks that are in
    /// ModLocks and unlocks the others.
    virtual TXVoidCookie XkbLatchLockState(unsigned AffectModLocks, unsigned ModLocks) = 0;
    /// GrabServer: no other client is served until the connection closes.
    virtual TXVoidCookie GrabServer() = 0;
    /// XTest's FakeInput twice, a press and a release of Keycode, written to
    /// the server together: a connection that breaks cannot leave the key
    /// down. Only after QueryExtensionReply has shown XTest there. The cookie
    /// stands for the release, the later of the two.
    virtual TXVoidCookie XTestStroke(unsigned Keycode) = 0;
    /// The outcome of a request without a reply (XkbLatchLockState,
    /// GrabServer, XTestStroke). Waits for the server only where no later
    /// reply has shown that it has handled the request.
    virtual TXReply<TXDone> Check(TXVoidCookie Cookie) = 0;
};

/// Connects to the X display Name within XAnswerSeconds; raises EKeyboardError
/// saying why when it cannot. The same bound then holds for every reply.
std::unique_ptr<TXConnection> OpenXConnection(const std::string& Name);
