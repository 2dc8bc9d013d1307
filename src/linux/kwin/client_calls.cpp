// The requests marshalled by their opcodes, and keystate's one event read
// into the states kept.
#include "kwin/client_calls.h"

#include "keyboard_error.h"

#include "fake-input-client-protocol.h"
#include "keystate-client-protocol.h"

namespace {

/// org_kde_kwin_keystate's listener, with its proxy as the library hands it.
struct TKeyStateListener {
    void (*StateChanged)(void*, wl_proxy*, std::uint32_t, std::uint32_t);
};
// The library picks a handler by the event's place in the table, so a generated header with a
// further event stops the build here instead of letting a call run past the one entry.
static_assert(sizeof(TKeyStateListener) == sizeof(org_kde_kwin_keystate_listener));

void OnStateChanged(void* Data, wl_proxy* /*KeyState*/, std::uint32_t Key, std::uint32_t State)
{
    // Data is the `this` that Bind registered, so the object must stay at one address while events
    // are dispatched.
    static_cast<TKWinClientCalls*>(Data)->NoteState(Key, State);
}

}  // namespace

TKWinClientCalls::~TKWinClientCalls()
{
    const TWaylandClientLibrary& Library = FConnection->Library();
    // Version 1 of keystate, and fake input, have no destructor request:
    // the objects go with the connection, closed next.
    for (wl_proxy* Proxy : {FKeyState, FFakeInput}) {
        // Null where Bind was never called or threw before setting it.
        if (Proxy != nullptr)
            Library.ProxyDestroy(Proxy);
    }
}

void TKWinClientCalls::Bind()
{
    const TCompositorGlobals& Offered = FConnection->Globals();
    // Checked before either request, so a refusal leaves nothing bound.
    if (!OffersKWinWay(Offered))
        throw EKeyboardError(u"KWin no longer offers org_kde_kwin_keystate and org_kde_kwin_fake_input to Brimsel");
    // Static because libwayland keeps the pointer, not a copy.
    static TKeyStateListener KeyStateListener = {OnStateChanged};
    FKeyState = FConnection->Bind(Offered.KeyState, &org_kde_kwin_keystate_interface, KeyStateVersion);
    // Listening starts before FetchStates can ask, so no answer finds the proxy without a handler.
    if (FConnection->Library().ProxyAddListener(FKeyState, ListenerFunctions(KeyStateListener), this) != 0)
        throw EKeyboardError(u"Cannot listen to KWin's org_kde_kwin_keystate");
    FFakeInput = FConnection->Bind(Offered.FakeInput, &org_kde_kwin_fake_input_interface, FakeInputVersion);
}

void TKWinClientCalls::FetchStates()
{
    const TWaylandClientLibrary& Library = FConnection->Library();
    // Only sends the question: StateOf changes once a later RoundTrip dispatches the answers.
    Library.ProxyMarshalFlags(FKeyState, ORG_KDE_KWIN_KEYSTATE_FETCHSTATES, nullptr, Library.ProxyGetVersion(FKeyState),
                              0);
}

void TKWinClientCalls::Authenticate(const char* Application, const char* Reason)
{
    const TWaylandClientLibrary& Library = FConnection->Library();
    Library.ProxyMarshalFlags(FFakeInput, ORG_KDE_KWIN_FAKE_INPUT_AUTHENTICATE, nullptr,
                              Library.ProxyGetVersion(FFakeInput), 0, Application, Reason);
}

void TKWinClientCalls::KeyboardKey(std::uint32_t Button, std::uint32_t State)
{
    const TWaylandClientLibrary& Library = FConnection->Library();
    // One call is half a stroke: Num Lock takes 69 with 1, then 69 with 0.
    Library.ProxyMarshalFlags(FFakeInput, ORG_KDE_KWIN_FAKE_INPUT_KEYBOARD_KEY, nullptr,
                              Library.ProxyGetVersion(FFakeInput), 0, Button, State);
}

void TKWinClientCalls::NoteState(std::uint32_t Key, std::uint32_t State)
{
    if (Key >= FStates.size())
        return;
    // An unknown state clears the earlier one: 2 then 3 for a key leaves none, which TKWinKeyboard
    // reads as latched.
    FStates.at(Key) = State <= ksLocked ? std::optional(static_cast<TKWinKeyState>(State)) : std::nullopt;
}
