#include "x11/setup_reader.h"

#include <xcb/xcb.h>

#include <optional>
#include <string>
#include <utility>

namespace {

constexpr std::size_t Padded(std::size_t N) { return (N + 3) & ~std::size_t{3}; }

/// One screen as the setup holds it: its root window and the bytes it takes.
struct TScreen {
    std::uint32_t Root = 0;
    std::size_t Size = 0;
};

/// Screen Index of Count, from Offset on, checked in Setup: its fixed part,
/// then each depth with its visuals.
std::optional<TScreen> ReadScreen(TXBytes& Setup, std::size_t Offset, std::size_t Index, std::size_t Count)
{
    const auto Name = [Index] { return "screen " + std::to_string(Index); };
    const auto Screen = Setup.Read<xcb_screen_t>(Offset, [&] { return Name() + " of " + std::to_string(Count); });
    if (!Screen)
        return std::nullopt;
    std::size_t At = Offset + sizeof *Screen;
    for (unsigned Depth = 0; Depth < Screen->allowed_depths_len; ++Depth) {
        const auto Claim = [&] {
            return Name() + "'s depth " + std::to_string(Depth) + " of " + std::to_string(Screen->allowed_depths_len);
        };
        const auto Head = Setup.Read<xcb_depth_t>(At, Claim);
        if (!Head)
            return std::nullopt;
        At += sizeof *Head;
        const auto Visuals = Setup.Take(At, Head->visuals_len, sizeof(xcb_visualtype_t), [&] {
            return Claim() + " with " + std::to_string(Head->visuals_len) + " visuals";
        });
        if (!Visuals)
            return std::nullopt;
        At += Visuals->size();
    }
    return TScreen{Screen->root, At - Offset};
}

/// Read, where Setup found every count to add up and the keycodes run from
/// 8 or above to no lower than that: GetKeyboardMapping asks for the keys
/// between them, a count of at most 248 in its one byte.
TXReply<TXSetup> Checked(const TXBytes& Setup, TXSetup Read)
{
    TXReply<TXSetup> Reply;
    if (!Setup.Fault().empty() || Read.MinKeycode < 8 || Read.MinKeycode > Read.MaxKeycode) {
        Reply.Failure = TXFailure::xfMalformed;
        Reply.Reason = !Setup.Fault().empty()
                           ? Setup.Fault()
                           : "keycodes " + std::to_string(Read.MinKeycode) + " to " + std::to_string(Read.MaxKeycode);
        return Reply;
    }
    Reply.Value = std::move(Read);
    return Reply;
}

}  // namespace

TXReply<TXSetup> ReadXSetup(TXBytes Setup)
{
    TXSetup Read;
    const auto Head =
        Setup.Read<xcb_setup_t>(0, [] { return "a setup of " + std::to_string(sizeof(xcb_setup_t)) + " bytes"; });
    if (!Head)
        return Checked(Setup, Read);
    Read.MinKeycode = Head->min_keycode;
    Read.MaxKeycode = Head->max_keycode;
    // The vendor's name, then the pixmap formats, then the screens.
    std::size_t At = sizeof *Head;
    if (!Setup.Take(At, Padded(Head->vendor_len), 1,
                    [&] { return "a vendor of " + std::to_string(Head->vendor_len) + " bytes"; }))
        return Checked(Setup, Read);
    At += Padded(Head->vendor_len);
    const auto Formats = Setup.Take(At, Head->pixmap_formats_len, sizeof(xcb_format_t),
                                    [&] { return std::to_string(Head->pixmap_formats_len) + " pixmap formats"; });
    if (!Formats)
        return Checked(Setup, Read);
    At += Formats->size();
    for (std::size_t I = 0; I < Head->roots_len; ++I) {
        const std::optional<TScreen> Screen = ReadScreen(Setup, At, I, Head->roots_len);
        if (!Screen)
            break;
        Read.Roots.push_back(Screen->Root);
        At += Screen->Size;
    }
    return Checked(Setup, std::move(Read));
}
