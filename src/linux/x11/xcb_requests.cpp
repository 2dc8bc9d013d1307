// The X requests of the X11 keyboard (TXConnection), made through libxcb,
// libxcb-xkb and libxcb-xtest on a display that x11/open_display.* opened: the
// core protocol's maps and state, one name's atom, and of XKB its state, the
// lock and the virtual modifiers (their names and real modifiers), never the
// rest of the keyboard description. Each reply is read by its checked reader
// (x11/reply_readers.*), never by libxcb's accessors, which trust its counts.
#include "x11/connection.h"

#include "x11/deadline.h"
#include "x11/open_display.h"
#include "x11/reply_bytes.h"
#include "x11/reply_readers.h"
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

/// The requests through libxcb on one open display, which goes with it.
class TXcbConnection final : public TXConnection {
public:
    TXcbConnection(const TXcbLibrary& Xcb, TXOpenDisplay Display)
        : FXcb(Xcb),
          FDisplay(std::move(Display)),
          FC(FDisplay.Connection.get()),
          FRoot(FDisplay.Root),
          FMinKeycode(FDisplay.MinKeycode),
          FKeycodes(FDisplay.MaxKeycode - FDisplay.MinKeycode + 1)
    {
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
        const xcb_query_extension_reply_t* Raw = FXcb.GetExtensionData(FC, Id);
        if (Raw == nullptr)
            return Failed<bool>(nullptr);
        const TXReply<TXExtensionData> Data = ReadQueryExtension(TXBytes::OfReply(Raw));
        TXReply<bool> Reply;
        Reply.Failure = Data.Failure;
        Reply.Reason = Data.Reason;
        Reply.Value = Data.Value.bPresent;
        // XKB's errors are told by their offset from its first.
        if (Id == FXcb.XkbId && Data.Value.bPresent)
            FXkbFirstError = Data.Value.FirstError;
        return Reply;
    }

    TXkbUseExtensionCookie XkbUseExtension() override
    {
        return {FXcb.XkbUseExtension(FC, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION).sequence};
    }
    TXReply<bool> XkbUseExtensionReply(TXkbUseExtensionCookie Cookie) override
    {
        return Await(FXcb.XkbUseExtensionReply, Cookie, ReadXkbUseExtension);
    }

    TXkbGetStateCookie XkbGetState() override { return {FXcb.XkbGetState(FC, XCB_XKB_ID_USE_CORE_KBD).sequence}; }
    TXReply<unsigned> XkbGetStateReply(TXkbGetStateCookie Cookie) override
    {
        return Await(FXcb.XkbGetStateReply, Cookie, ReadXkbGetState);
    }

    TXInternAtomCookie InternAtom(const char* Name) override
    {
        return {FXcb.InternAtom(FC, 1, static_cast<std::uint16_t>(std::strlen(Name)), Name).sequence};
    }
    TXReply<std::uint32_t> InternAtomReply(TXInternAtomCookie Cookie) override
    {
        return Await(FXcb.InternAtomReply, Cookie, ReadInternAtom);
    }

    TXkbGetNamesCookie XkbGetNames() override
    {
        return {FXcb.XkbGetNames(FC, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_NAME_DETAIL_VIRTUAL_MOD_NAMES).sequence};
    }
    TXReply<TXkbVirtualModNames> XkbGetNamesReply(TXkbGetNamesCookie Cookie) override
    {
        return Await(FXcb.XkbGetNamesReply, Cookie, ReadXkbGetNames);
    }

    TXkbGetMapCookie XkbGetMap() override
    {
        return {FXcb.XkbGetMap(FC, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_MAP_PART_VIRTUAL_MODS, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                               0xFFFF, 0, 0, 0, 0, 0, 0)
                    .sequence};
    }
    TXReply<TXkbVirtualMods> XkbGetMapReply(TXkbGetMapCookie Cookie) override
    {
        return Await(FXcb.XkbGetMapReply, Cookie, ReadXkbGetMap);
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
        return Await(FXcb.QueryPointerReply, Cookie, ReadQueryPointer);
    }

    TXQueryKeymapCookie QueryKeymap() override { return {FXcb.QueryKeymap(FC).sequence}; }
    TXReply<TKeysDown> QueryKeymapReply(TXQueryKeymapCookie Cookie) override
    {
        return Await(FXcb.QueryKeymapReply, Cookie, ReadQueryKeymap);
    }

    TXGetKeyboardMappingCookie GetKeyboardMapping() override
    {
        return {
            FXcb.GetKeyboardMapping(FC, static_cast<xcb_keycode_t>(FMinKeycode), static_cast<std::uint8_t>(FKeycodes))
                .sequence};
    }
    TXReply<TKeyboardMapping> GetKeyboardMappingReply(TXGetKeyboardMappingCookie Cookie) override
    {
        return Await(FXcb.GetKeyboardMappingReply, Cookie,
                     [this](const TXBytes& Reply) { return ReadKeyboardMapping(Reply, FMinKeycode, FKeycodes); });
    }

    TXGetModifierMappingCookie GetModifierMapping() override { return {FXcb.GetModifierMapping(FC).sequence}; }
    TXReply<TModifierMapping> GetModifierMappingReply(TXGetModifierMappingCookie Cookie) override
    {
        return Await(FXcb.GetModifierMappingReply, Cookie, ReadModifierMapping);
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
    /// read from its bytes by Read; a failure where none came.
    template <class TCookieOf, class TRaw, class TRequest, class TRead>
    auto Await(TRaw* (*ReplyOf)(xcb_connection_t*, TCookieOf, xcb_generic_error_t**), TXCookie<TRequest> Cookie,
               TRead Read) -> decltype(Read(std::declval<TXBytes>()))
    {
        using TAnswer = decltype(Read(std::declval<TXBytes>()));
        xcb_generic_error_t* Error = nullptr;
        const TOwned<TRaw> Reply(ReplyOf(FC, TCookieOf{Cookie.Id}, &Error));
        if (!Reply)
            return Failed<typename TAnswer::TValue>(Error);
        return Read(TXBytes::OfReply(Reply.get()));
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
            Reply.XkbFirstError = FXkbFirstError;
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
    unsigned FMinKeycode;
    unsigned FKeycodes;  // how many keys GetKeyboardMapping asks for, from FMinKeycode on
    unsigned FXkbFirstError = 0;  // XKB's first error code, once QueryExtension has found XKB
};

}  // namespace

std::unique_ptr<TXConnection> OpenXConnection(const std::string& Name)
{
    return std::make_unique<TXcbConnection>(Xcb(), OpenXDisplay(Name));
}
