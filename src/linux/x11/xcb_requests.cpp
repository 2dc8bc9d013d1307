// The X requests of the X11 keyboard (TXConnection), made through libxcb,
// libxcb-xkb and libxcb-xtest on a display that x11/open_display.* opened: the
// core protocol's maps and state, one name's atom, and of XKB its state, the
// lock and the virtual modifiers (their names and real modifiers), never the
// rest of the keyboard description.
#include "x11/connection.h"

#include "x11/deadline.h"
#include "x11/open_display.h"
#include "x11/xcb_library.h"

#include <algorithm>
#include <bitset>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace {

/// Frees what libxcb allocated with malloc.
struct TFree {
    // NOLINTNEXTLINE(cppcoreguidelines-no-malloc,cppcoreguidelines-owning-memory): libxcb's allocation
    void operator()(void* P) const { std::free(P); }
};

/// A reply or an error as libxcb hands it over, to be freed.
template <class T> using TOwned = std::unique_ptr<T, TFree>;

/// The answer Value, where the request did not fail.
template <class T> TXReply<T> Answer(T Value)
{
    TXReply<T> Reply;
    Reply.Value = std::move(Value);
    return Reply;
}

/// The bytes a reply holds after its 32-byte header, as its length field
/// counts them in 4-byte units.
std::size_t BytesAfterHeader(std::uint32_t Length) { return std::size_t{Length} * 4; }

/// The virtual modifiers present in Mask, each index in turn, with its place
/// among those present; the item for each comes from Read.
template <class TRead> void ForEachPresent(std::uint16_t Mask, TRead Read)
{
    std::size_t Place = 0;
    for (std::size_t Index = 0; Index < XkbVirtualModCount; ++Index) {
        if ((Mask & (1U << Index)) != 0)
            Read(Index, Place++);
    }
}

/// The requests through libxcb on one open display, which goes with it.
class TXcbConnection final : public TXConnection {
public:
    TXcbConnection(const TXcbLibrary& Xcb, TXOpenDisplay Display)
        : FXcb(Xcb),
          FDisplay(std::move(Display)),
          FC(FDisplay.Connection.get()),
          FRoot(FDisplay.Root)
    {
        const xcb_setup_t* Setup = FXcb.GetSetup(FC);
        FMinKeycode = Setup->min_keycode;
        FMaxKeycode = Setup->max_keycode;
    }

    TXQueryExtensionCookie QueryExtension(TXExtension Extension) override
    {
        if (xcb_extension_t* Id = IdOf(Extension))
            FXcb.PrefetchExtensionData(FC, Id);
        return {static_cast<unsigned>(Extension)};
    }
    TXReply<bool> QueryExtensionReply(TXQueryExtensionCookie Cookie) override
    {
        xcb_extension_t* Id = IdOf(static_cast<TXExtension>(Cookie.Id));
        if (Id == nullptr) {
            TXReply<bool> Reply;
            Reply.Failure = TXFailure::xfNoLibrary;
            Reply.Reason = FXTestFailure;
            return Reply;
        }
        const xcb_query_extension_reply_t* Reply = FXcb.GetExtensionData(FC, Id);
        if (Reply == nullptr)
            return Failed<bool>(nullptr);
        return Answer(Reply->present != 0);
    }

    TXkbUseExtensionCookie XkbUseExtension() override
    {
        return {FXcb.XkbUseExtension(FC, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION).sequence};
    }
    TXReply<bool> XkbUseExtensionReply(TXkbUseExtensionCookie Cookie) override
    {
        return Await(FXcb.XkbUseExtensionReply, Cookie,
                     [](const xcb_xkb_use_extension_reply_t& Reply) { return Reply.supported != 0; });
    }

    TXkbGetStateCookie XkbGetState() override { return {FXcb.XkbGetState(FC, XCB_XKB_ID_USE_CORE_KBD).sequence}; }
    TXReply<unsigned> XkbGetStateReply(TXkbGetStateCookie Cookie) override
    {
        return Await(FXcb.XkbGetStateReply, Cookie,
                     [](const xcb_xkb_get_state_reply_t& Reply) { return unsigned{Reply.lockedMods}; });
    }

    TXInternAtomCookie InternAtom(const char* Name) override
    {
        return {FXcb.InternAtom(FC, 1, static_cast<std::uint16_t>(std::strlen(Name)), Name).sequence};
    }
    TXReply<std::uint32_t> InternAtomReply(TXInternAtomCookie Cookie) override
    {
        return Await(FXcb.InternAtomReply, Cookie,
                     [](const xcb_intern_atom_reply_t& Reply) { return std::uint32_t{Reply.atom}; });
    }

    TXkbGetNamesCookie XkbGetNames() override
    {
        return {FXcb.XkbGetNames(FC, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_NAME_DETAIL_VIRTUAL_MOD_NAMES).sequence};
    }
    TXReply<TXkbVirtualModNames> XkbGetNamesReply(TXkbGetNamesCookie Cookie) override
    {
        xcb_generic_error_t* Error = nullptr;
        const TOwned<xcb_xkb_get_names_reply_t> Reply(
            FXcb.XkbGetNamesReply(FC, xcb_xkb_get_names_cookie_t{Cookie.Id}, &Error));
        if (!Reply)
            return Failed<TXkbVirtualModNames>(Error);
        // The names come in the order of their bits; the virtual modifiers'
        // are first only where no part before them was sent.
        constexpr std::uint32_t Before = XCB_XKB_NAME_DETAIL_VIRTUAL_MOD_NAMES - 1;
        const std::size_t Count = std::bitset<16>(Reply->virtualMods).count();
        const std::size_t Extra = sizeof(*Reply) - 32;
        if ((Reply->which & Before) != 0 || (Reply->which & XCB_XKB_NAME_DETAIL_VIRTUAL_MOD_NAMES) == 0 ||
            Extra + Count * 4 > BytesAfterHeader(Reply->length))
            return Malformed<TXkbVirtualModNames>();
        const auto* Bytes = reinterpret_cast<const std::uint8_t*>(Reply.get() + 1);
        TXkbVirtualModNames Names{};
        ForEachPresent(Reply->virtualMods, [&](std::size_t Index, std::size_t Place) {
            std::memcpy(&Names.at(Index), Bytes + Place * 4, 4);
        });
        return Answer(Names);
    }

    TXkbGetMapCookie XkbGetMap() override
    {
        return {FXcb.XkbGetMap(FC, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_MAP_PART_VIRTUAL_MODS, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                               0xFFFF, 0, 0, 0, 0, 0, 0)
                    .sequence};
    }
    TXReply<TXkbVirtualMods> XkbGetMapReply(TXkbGetMapCookie Cookie) override
    {
        xcb_generic_error_t* Error = nullptr;
        const TOwned<xcb_xkb_get_map_reply_t> Reply(
            FXcb.XkbGetMapReply(FC, xcb_xkb_get_map_cookie_t{Cookie.Id}, &Error));
        if (!Reply)
            return Failed<TXkbVirtualMods>(Error);
        // The virtual modifiers' part comes after the key types, symbols,
        // actions and behaviours: first only where none of those was sent.
        constexpr std::uint16_t Before = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS |
                                         XCB_XKB_MAP_PART_KEY_ACTIONS | XCB_XKB_MAP_PART_KEY_BEHAVIORS;
        const std::size_t Count = std::bitset<16>(Reply->virtualMods).count();
        const std::size_t Extra = sizeof(*Reply) - 32;
        if ((Reply->present & Before) != 0 || (Reply->present & XCB_XKB_MAP_PART_VIRTUAL_MODS) == 0 ||
            Extra + Count > BytesAfterHeader(Reply->length))
            return Malformed<TXkbVirtualMods>();
        const auto* Bytes = reinterpret_cast<const std::uint8_t*>(Reply.get() + 1);
        TXkbVirtualMods Mods{};
        ForEachPresent(Reply->virtualMods,
                       [&](std::size_t Index, std::size_t Place) { Mods.at(Index) = Bytes[Place]; });
        return Answer(Mods);
    }

    TXVoidCookie XkbLatchLockState(unsigned AffectModLocks, unsigned ModLocks) override
    {
        const xcb_void_cookie_t Cookie =
            FXcb.XkbLatchLockStateChecked(FC, XCB_XKB_ID_USE_CORE_KBD, static_cast<std::uint8_t>(AffectModLocks),
                                          static_cast<std::uint8_t>(ModLocks), 0, 0, 0, 0, 0);
        return {Cookie.sequence};
    }

    TXVoidCookie GrabServer() override { return {FXcb.GrabServer(FC).sequence}; }

    TXQueryPointerCookie QueryPointer() override { return {FXcb.QueryPointer(FC, FRoot).sequence}; }
    TXReply<unsigned> QueryPointerReply(TXQueryPointerCookie Cookie) override
    {
        // The button bits above the eight modifiers are not wanted.
        return Await(FXcb.QueryPointerReply, Cookie,
                     [](const xcb_query_pointer_reply_t& Reply) { return Reply.mask & 0xFFU; });
    }

    TXQueryKeymapCookie QueryKeymap() override { return {FXcb.QueryKeymap(FC).sequence}; }
    TXReply<TKeysDown> QueryKeymapReply(TXQueryKeymapCookie Cookie) override
    {
        return Await(FXcb.QueryKeymapReply, Cookie, [](const xcb_query_keymap_reply_t& Reply) {
            TKeysDown Keys{};
            std::copy(std::begin(Reply.keys), std::end(Reply.keys), Keys.begin());
            return Keys;
        });
    }

    TXGetKeyboardMappingCookie GetKeyboardMapping() override
    {
        return {FXcb.GetKeyboardMapping(FC, FMinKeycode, static_cast<std::uint8_t>(FMaxKeycode - FMinKeycode + 1))
                    .sequence};
    }
    TXReply<TKeyboardMapping> GetKeyboardMappingReply(TXGetKeyboardMappingCookie Cookie) override
    {
        return Await(FXcb.GetKeyboardMappingReply, Cookie, [this](const xcb_get_keyboard_mapping_reply_t& Reply) {
            const xcb_keysym_t* Keysyms = FXcb.GetKeyboardMappingKeysyms(&Reply);
            const int Count = FXcb.GetKeyboardMappingKeysymsLength(&Reply);
            return TKeyboardMapping{FMinKeycode, Reply.keysyms_per_keycode, {Keysyms, Keysyms + Count}};
        });
    }

    TXGetModifierMappingCookie GetModifierMapping() override { return {FXcb.GetModifierMapping(FC).sequence}; }
    TXReply<TModifierMapping> GetModifierMappingReply(TXGetModifierMappingCookie Cookie) override
    {
        return Await(FXcb.GetModifierMappingReply, Cookie, [this](const xcb_get_modifier_mapping_reply_t& Reply) {
            const xcb_keycode_t* Keycodes = FXcb.GetModifierMappingKeycodes(&Reply);
            const int Count = FXcb.GetModifierMappingKeycodesLength(&Reply);
            return TModifierMapping{Reply.keycodes_per_modifier, {Keycodes, Keycodes + Count}};
        });
    }

    // What libxcb has queued goes out first, so that the press and the
    // release start an empty buffer and leave it in one write, with whatever
    // is queued after them.
    TXVoidCookie XTestStroke(unsigned Keycode) override
    {
        FXcb.Flush(FC);
        const auto Key = static_cast<std::uint8_t>(Keycode);
        const unsigned Press = FakeInput(XCB_KEY_PRESS, Key);
        const unsigned Release = FakeInput(XCB_KEY_RELEASE, Key);
        FStrokePresses.emplace_back(Release, Press);
        return {Release};
    }

    TXReply<TXDone> Check(TXVoidCookie Cookie) override
    {
        // A stroke's press is checked with its release.
        for (const auto& [Release, Press] : FStrokePresses) {
            if (Release == Cookie.Id) {
                if (TXReply<TXDone> Pressed = CheckOne(Press); Pressed.Failure != TXFailure::xfNone)
                    return Pressed;
            }
        }
        return CheckOne(Cookie.Id);
    }

private:
    /// The outcome of the request without a reply whose sequence number is
    /// Sequence.
    TXReply<TXDone> CheckOne(unsigned Sequence)
    {
        xcb_generic_error_t* Error = FXcb.RequestCheck(FC, {Sequence});
        if (Error != nullptr || FXcb.ConnectionHasError(FC) != 0)
            return Failed<TXDone>(Error);
        return {};
    }

    /// The extension's id; nullptr where libxcb-xtest cannot be loaded.
    xcb_extension_t* IdOf(TXExtension Extension)
    {
        if (Extension == TXExtension::xeXkb)
            return FXcb.XkbId;
        FXTest = XTest(FXTestFailure);
        return FXTest != nullptr ? FXTest->Id : nullptr;
    }

    /// XTest's press or release of Key, once QueryExtension has loaded
    /// libxcb-xtest and found the extension: its sequence number.
    unsigned FakeInput(std::uint8_t Type, std::uint8_t Key) const
    {
        return FXTest->FakeInputChecked(FC, Type, Key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0).sequence;
    }

    /// The reply to Cookie, fetched by libxcb's ReplyOf for its request and
    /// turned into the answer by Make; a failure where none came.
    template <class TCookieOf, class TRaw, class TRequest, class TMake>
    auto Await(TRaw* (*ReplyOf)(xcb_connection_t*, TCookieOf, xcb_generic_error_t**), TXCookie<TRequest> Cookie,
               TMake Make) -> TXReply<decltype(Make(std::declval<const TRaw&>()))>
    {
        using TValue = decltype(Make(std::declval<const TRaw&>()));
        xcb_generic_error_t* Error = nullptr;
        const TOwned<TRaw> Reply(ReplyOf(FC, TCookieOf{Cookie.Id}, &Error));
        if (!Reply)
            return Failed<TValue>(Error);
        return Answer(Make(*Reply));
    }

    /// A reply that came without what it counts.
    template <class T> static TXReply<T> Malformed()
    {
        TXReply<T> Reply;
        Reply.Failure = TXFailure::xfMalformed;
        return Reply;
    }

    /// A reply that did not come: refused where the server sent Error, else
    /// lost with the connection, or cut off by the deadline.
    template <class T> TXReply<T> Failed(xcb_generic_error_t* Error) const
    {
        const TOwned<xcb_generic_error_t> Owned(Error);
        TXReply<T> Reply;
        if (Owned) {
            Reply.Failure = TXFailure::xfRefused;
            Reply.ErrorCode = Owned->error_code;
        } else {
            Reply.Failure = FDisplay.Deadline->Passed() ? TXFailure::xfTimedOut : TXFailure::xfLost;
        }
        return Reply;
    }

    const TXcbLibrary& FXcb;
    TXOpenDisplay FDisplay;  // closed with this connection, which also ends a server grab
    xcb_connection_t* FC;
    xcb_window_t FRoot;
    const TXTestLibrary* FXTest = nullptr;
    std::string FXTestFailure;
    std::vector<std::pair<unsigned, unsigned>> FStrokePresses;  // each stroke's release, and its press
    std::uint8_t FMinKeycode = 0;
    std::uint8_t FMaxKeycode = 0;
};

}  // namespace

std::unique_ptr<TXConnection> OpenXConnection(const std::string& Name)
{
    return std::make_unique<TXcbConnection>(Xcb(), OpenXDisplay(Name));
}
