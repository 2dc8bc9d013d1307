#include "x11/reply_readers.h"

#include "x11/xcb_xkb.h"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <string>
#include <utility>

namespace {

/// Value, unless Reply found a count that does not add up.
template <class T> TXReply<T> Answer(const TXBytes& Reply, T Value)
{
    TXReply<T> Answer;
    if (!Reply.Fault().empty()) {
        Answer.Failure = TXFailure::xfMalformed;
        Answer.Reason = Reply.Fault();
        return Answer;
    }
    Answer.Value = std::move(Value);
    return Answer;
}

/// The fixed part of a reply as libxcb's struct TRaw lays it out; every reply
/// has at least 32 bytes, though libxcb's struct may name fewer.
template <class TRaw> std::optional<TRaw> Head(TXBytes& Reply)
{
    constexpr std::size_t Size = std::max<std::size_t>(32, sizeof(TRaw));
    const auto Bytes = Reply.Take(0, 1, Size, [] { return "a reply of " + std::to_string(Size) + " bytes"; });
    if (!Bytes)
        return std::nullopt;
    TRaw Raw{};
    std::memcpy(&Raw, Bytes->data(), sizeof Raw);
    return Raw;
}

/// The answer Make gives from the fixed part of a reply that has one.
template <class TRaw, class TMake> auto FromHead(TXBytes& Reply, TMake Make)
{
    const std::optional<TRaw> Raw = Head<TRaw>(Reply);
    return Answer(Reply, Raw ? Make(*Raw) : decltype(Make(*Raw)){});
}

/// A reply with other parts than the one asked for: the part wanted comes
/// after them, at a place this reader does not compute.
template <class T> TXReply<T> Unasked(const char* What)
{
    TXReply<T> Answer;
    Answer.Failure = TXFailure::xfMalformed;
    Answer.Reason = What;
    return Answer;
}

/// Read(Index, Place) for each virtual modifier present in Mask, Place its
/// place among those present.
template <class TRead> void ForEachPresent(std::uint16_t Mask, TRead Read)
{
    std::size_t Place = 0;
    for (std::size_t Index = 0; Index < XkbVirtualModCount; ++Index) {
        if ((Mask & (1U << Index)) != 0)
            Read(Index, Place++);
    }
}

}  // namespace

TXReply<TKeyboardMapping> ReadKeyboardMapping(TXBytes Reply, unsigned MinKeycode, unsigned Count)
{
    TKeyboardMapping Map;
    Map.MinKeycode = MinKeycode;
    if (const auto Raw = Head<xcb_get_keyboard_mapping_reply_t>(Reply)) {
        const unsigned PerKey = Raw->keysyms_per_keycode;
        const auto Claim = [&] { return std::to_string(Count) + " × " + std::to_string(PerKey) + " keysyms"; };
        // Only the first of each key's keysyms is kept: a copy of the whole
        // map (6944 bytes on a usual server) cost each run 6 KB of heap and
        // a page fault more.
        if (const auto Keysyms = Reply.Take(sizeof *Raw, std::uint64_t{Count} * PerKey, sizeof(xcb_keysym_t), Claim)) {
            const std::size_t Stride = std::size_t{PerKey} * sizeof(xcb_keysym_t);
            // Keys without keysyms have no first one.
            Map.FirstKeysyms.resize(Stride != 0 ? Keysyms->size() / Stride : 0);
            for (std::size_t Key = 0; Key < Map.FirstKeysyms.size(); ++Key)
                std::memcpy(&Map.FirstKeysyms[Key], Keysyms->data() + Key * Stride, sizeof(xcb_keysym_t));
        }
    }
    return Answer(Reply, std::move(Map));
}

TXReply<TModifierMapping> ReadModifierMapping(TXBytes Reply)
{
    TModifierMapping Map;
    if (const auto Raw = Head<xcb_get_modifier_mapping_reply_t>(Reply)) {
        Map.KeycodesPerModifier = Raw->keycodes_per_modifier;
        const auto Claim = [&] { return "8 × " + std::to_string(Map.KeycodesPerModifier) + " keycodes"; };
        if (const auto Keycodes =
                Reply.Take(sizeof *Raw, std::uint64_t{8} * Map.KeycodesPerModifier, sizeof(xcb_keycode_t), Claim))
            Map.Keycodes.assign(Keycodes->begin(), Keycodes->end());
    }
    return Answer(Reply, std::move(Map));
}

TXReply<unsigned> ReadQueryPointer(TXBytes Reply)
{
    // The button bits above the eight modifiers are not wanted.
    return FromHead<xcb_query_pointer_reply_t>(Reply, [](const auto& Raw) { return Raw.mask & 0xFFU; });
}

TXReply<TKeysDown> ReadQueryKeymap(TXBytes Reply)
{
    // Its keys run 8 bytes past the 32 of the other replies.
    return FromHead<xcb_query_keymap_reply_t>(Reply, [](const auto& Raw) {
        TKeysDown Keys{};
        std::copy(std::begin(Raw.keys), std::end(Raw.keys), Keys.begin());
        return Keys;
    });
}

TXReply<TXExtensionData> ReadQueryExtension(TXBytes Reply)
{
    return FromHead<xcb_query_extension_reply_t>(Reply, [](const auto& Raw) {
        return TXExtensionData{Raw.present != 0, Raw.first_error};
    });
}

TXReply<bool> ReadXkbUseExtension(TXBytes Reply)
{
    return FromHead<xcb_xkb_use_extension_reply_t>(Reply, [](const auto& Raw) { return Raw.supported != 0; });
}

TXReply<unsigned> ReadXkbGetState(TXBytes Reply)
{
    return FromHead<xcb_xkb_get_state_reply_t>(Reply, [](const auto& Raw) { return unsigned{Raw.lockedMods}; });
}

TXReply<std::uint32_t> ReadInternAtom(TXBytes Reply)
{
    return FromHead<xcb_intern_atom_reply_t>(Reply, [](const auto& Raw) { return std::uint32_t{Raw.atom}; });
}

TXReply<TXkbVirtualModNames> ReadXkbGetNames(TXBytes Reply)
{
    TXkbVirtualModNames Names{};
    if (const auto Raw = Head<xcb_xkb_get_names_reply_t>(Reply)) {
        // The names come in the order of their bits; the virtual modifiers'
        // are first only where no part before them was sent.
        constexpr std::uint32_t Before = XCB_XKB_NAME_DETAIL_VIRTUAL_MOD_NAMES - 1;
        if ((Raw->which & Before) != 0 || (Raw->which & XCB_XKB_NAME_DETAIL_VIRTUAL_MOD_NAMES) == 0)
            return Unasked<TXkbVirtualModNames>("names of other parts than the virtual modifiers'");
        const std::size_t Count = std::bitset<16>(Raw->virtualMods).count();
        if (const auto Atoms =
                Reply.Take(sizeof *Raw, Count, 4, [&] { return std::to_string(Count) + " virtual modifier names"; })) {
            ForEachPresent(Raw->virtualMods, [&](std::size_t Index, std::size_t Place) {
                std::memcpy(&Names.at(Index), Atoms->data() + Place * 4, 4);
            });
        }
    }
    return Answer(Reply, Names);
}

TXReply<TXkbVirtualMods> ReadXkbGetMap(TXBytes Reply)
{
    TXkbVirtualMods Mods{};
    if (const auto Raw = Head<xcb_xkb_get_map_reply_t>(Reply)) {
        // The virtual modifiers' part comes after the key types, symbols,
        // actions and behaviours: first only where none of those was sent.
        constexpr std::uint16_t Before = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS |
                                         XCB_XKB_MAP_PART_KEY_ACTIONS | XCB_XKB_MAP_PART_KEY_BEHAVIORS;
        if ((Raw->present & Before) != 0 || (Raw->present & XCB_XKB_MAP_PART_VIRTUAL_MODS) == 0)
            return Unasked<TXkbVirtualMods>("a map of other parts than the virtual modifiers");
        const std::size_t Count = std::bitset<16>(Raw->virtualMods).count();
        if (const auto Real =
                Reply.Take(sizeof *Raw, Count, 1, [&] { return std::to_string(Count) + " virtual modifiers"; })) {
            ForEachPresent(Raw->virtualMods,
                           [&](std::size_t Index, std::size_t Place) { Mods.at(Index) = (*Real)[Place]; });
        }
    }
    return Answer(Reply, Mods);
}
