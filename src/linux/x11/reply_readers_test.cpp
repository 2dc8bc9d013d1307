// The readers of the server's replies, each handed a reply built byte by byte
// as a server would send it, truthful or lying about its counts: what is read
// from a reply that adds up, and the fault named for one that does not. Each
// buffer is exactly as long as its length field says, as libxcb allocates it,
// so a reader that reads past it is caught by the sanitizers' build.
#include "x11/reply_readers.h"

#include "x11/xcb_xkb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <ostream>
#include <string>
#include <vector>

namespace {

/// A reply as the server sends it: 32 bytes and Units four-byte units more,
/// byte 1 (the count of the maps' replies) Byte1, the extra bytes counting
/// up from 1 so that what is read shows where it came from.
std::vector<std::uint8_t> RawReply(std::uint8_t Byte1, std::uint32_t Units)
{
    std::vector<std::uint8_t> Bytes(32 + std::size_t{4} * Units, 0);
    Bytes[0] = 1;
    Bytes[1] = Byte1;
    std::memcpy(&Bytes[4], &Units, sizeof Units);
    for (std::size_t I = 32; I < Bytes.size(); ++I)
        Bytes[I] = static_cast<std::uint8_t>(I - 31);
    return Bytes;
}

struct TMapCase {
    const char* Name;
    unsigned Claimed;  // the count in byte 1: keycodes per modifier, or keysyms per keycode
    std::uint32_t Units;  // the length field: what the reply holds beyond its 32 bytes
    std::size_t Read;  // the items read, where it adds up
    std::string Fault;  // what does not add up; empty where it does
};

void PrintTo(const TMapCase& Case, std::ostream* Out) { *Out << Case.Name; }

// GetModifierMapping: eight modifiers, each with the claimed keycodes.
const TMapCase ModifierCases[] = {
    {"Truthful", 2, 4, 16, ""},
    {"Zero", 0, 0, 0, ""},
    {"LargestTruthful", 255, 510, 2040, ""},
    {"MoreThanClaimedReadsOnlyTheClaim", 1, 4, 8, ""},
    {"ClaimsMoreThanItHolds", 255, 4, 0, "8 × 255 keycodes in 16 bytes"},
    {"ClaimsOneMoreThanItHolds", 3, 4, 0, "8 × 3 keycodes in 16 bytes"},
    {"ClaimsSomeAndHoldsNone", 1, 0, 0, "8 × 1 keycodes in 0 bytes"},
};

class ReadModifierMappingTest : public testing::TestWithParam<TMapCase> {};

TEST_P(ReadModifierMappingTest, ReadsOnlyWhatTheReplyHolds)
{
    const TMapCase& Case = GetParam();
    const std::vector<std::uint8_t> Bytes = RawReply(static_cast<std::uint8_t>(Case.Claimed), Case.Units);
    const TXReply<TModifierMapping> Reply = ReadModifierMapping(TXBytes::OfReply(Bytes.data()));
    EXPECT_EQ(Reply.Reason, Case.Fault);
    if (!Case.Fault.empty()) {
        EXPECT_EQ(Reply.Failure, TXFailure::xfMalformed);
        return;
    }
    ASSERT_EQ(Reply.Failure, TXFailure::xfNone);
    EXPECT_EQ(Reply.Value.KeycodesPerModifier, Case.Claimed);
    const std::vector<std::uint8_t> Expected(Bytes.begin() + 32, Bytes.begin() + 32 + static_cast<long>(Case.Read));
    EXPECT_EQ(Reply.Value.Keycodes, Expected);
}

INSTANTIATE_TEST_SUITE_P(Table, ReadModifierMappingTest, testing::ValuesIn(ModifierCases),
                         testing::PrintToStringParamName());

// GetKeyboardMapping, for 248 keys from 8 on as the program asks on a usual
// server, and for the most keys it can ask for.
struct TKeyboardCase {
    TMapCase Map;
    // Read through GetParam(), which cppcheck does not follow.
    // cppcheck-suppress unusedStructMember
    unsigned Keys;  // how many keys were asked for
};

void PrintTo(const TKeyboardCase& Case, std::ostream* Out) { *Out << Case.Map.Name; }

const TKeyboardCase KeyboardCases[] = {
    {{"Truthful", 2, 496, 496, ""}, 248},
    {{"Zero", 0, 0, 0, ""}, 248},
    {{"LargestTruthful", 255, 255 * 255, std::size_t{255} * 255, ""}, 255},
    {{"MoreThanClaimedReadsOnlyTheClaim", 1, 496, 248, ""}, 248},
    {{"ClaimsMoreThanItHolds", 255, 496, 0, "248 × 255 keysyms in 1984 bytes"}, 248},
    {{"ClaimsOneMoreThanItHolds", 3, 496, 0, "248 × 3 keysyms in 1984 bytes"}, 248},
    {{"LargestClaimHoldingNone", 255, 0, 0, "255 × 255 keysyms in 0 bytes"}, 255},
};

class ReadKeyboardMappingTest : public testing::TestWithParam<TKeyboardCase> {};

TEST_P(ReadKeyboardMappingTest, ReadsOnlyWhatTheReplyHolds)
{
    const TMapCase& Case = GetParam().Map;
    const std::vector<std::uint8_t> Bytes = RawReply(static_cast<std::uint8_t>(Case.Claimed), Case.Units);
    const TXReply<TKeyboardMapping> Reply = ReadKeyboardMapping(TXBytes::OfReply(Bytes.data()), 8, GetParam().Keys);
    EXPECT_EQ(Reply.Reason, Case.Fault);
    if (!Case.Fault.empty()) {
        EXPECT_EQ(Reply.Failure, TXFailure::xfMalformed);
        return;
    }
    ASSERT_EQ(Reply.Failure, TXFailure::xfNone);
    EXPECT_EQ(Reply.Value.MinKeycode, 8U);
    // Each key's first keysym: the bytes count up, so one from another level
    // or another key shows.
    std::vector<std::uint32_t> Expected(Case.Claimed != 0 ? Case.Read / Case.Claimed : 0);
    for (std::size_t I = 0; I < Expected.size(); ++I)
        std::memcpy(&Expected[I], &Bytes[32 + 4 * I * Case.Claimed], sizeof Expected[I]);
    EXPECT_EQ(Reply.Value.FirstKeysyms, Expected);
}

INSTANTIATE_TEST_SUITE_P(Table, ReadKeyboardMappingTest, testing::ValuesIn(KeyboardCases),
                         testing::PrintToStringParamName());

/// A 32-byte reply with Value written at Offset.
template <class T> std::vector<std::uint8_t> WithField(std::size_t Offset, T Value, std::uint32_t Units = 0)
{
    std::vector<std::uint8_t> Bytes = RawReply(0, Units);
    std::memcpy(&Bytes[Offset], &Value, sizeof Value);
    return Bytes;
}

// The replies without a count: each field read from where the server puts
// it, and nothing else taken for it.
TEST(ReadFixedReplies, ReadTheirFields)
{
    // QueryPointer's mask, the buttons above the modifiers dropped.
    EXPECT_EQ(ReadQueryPointer(TXBytes::OfReply(WithField<std::uint16_t>(24, 0x1F12).data())).Value, 0x12U);
    // XkbGetState's locked modifiers, beside the others.
    std::vector<std::uint8_t> State = WithField<std::uint32_t>(8, 0x44332211);
    EXPECT_EQ(ReadXkbGetState(TXBytes::OfReply(State.data())).Value, 0x44U);
    EXPECT_TRUE(ReadXkbUseExtension(TXBytes::OfReply(WithField<std::uint8_t>(1, 1).data())).Value);
    EXPECT_FALSE(ReadXkbUseExtension(TXBytes::OfReply(WithField<std::uint8_t>(1, 0).data())).Value);
    // QueryExtension: present, then the major opcode, the first event and the first error.
    const TXReply<TXExtensionData> Xkb =
        ReadQueryExtension(TXBytes::OfReply(WithField<std::uint32_t>(8, 0x81558701).data()));
    EXPECT_TRUE(Xkb.Value.bPresent);
    EXPECT_EQ(Xkb.Value.FirstError, 0x81U);
    // QueryKeymap's 32 bytes of keys, after the 8 of its head.
    std::vector<std::uint8_t> Keymap = RawReply(0, 2);
    std::iota(Keymap.begin() + 8, Keymap.end(), std::uint8_t{1});
    const TXReply<TKeysDown> Keys = ReadQueryKeymap(TXBytes::OfReply(Keymap.data()));
    ASSERT_EQ(Keys.Failure, TXFailure::xfNone);
    EXPECT_EQ(Keys.Value.front(), 1);
    EXPECT_EQ(Keys.Value.back(), 32);
}

/// How Reader fails on Bytes; Reason then what it found.
template <class T> TXFailure FailureOf(TXReply<T> (*Reader)(TXBytes), TXBytes Bytes, std::string& Reason)
{
    const TXReply<T> Reply = Reader(Bytes);
    Reason = Reply.Reason;
    return Reply.Failure;
}

// Where a reply is shorter than its fixed part. libxcb always hands over at
// least 32 bytes, so only QueryKeymap's, with its 8 more, can be short from a
// real connection; the others are short only when handed fewer.
TEST(ReadFixedReplies, ShortOnesAreNamed)
{
    const std::vector<std::uint8_t> Bytes = RawReply(0, 8);
    std::string Reason;
    // A QueryKeymap reply with a length of 0, as a lying server may send it.
    const TXReply<TKeysDown> Keymap = ReadQueryKeymap(TXBytes::OfReply(RawReply(0, 0).data()));
    EXPECT_EQ(Keymap.Failure, TXFailure::xfMalformed);
    EXPECT_EQ(Keymap.Reason, "a reply of 40 bytes in 32 bytes");
    const TXBytes Short({Bytes.data(), 31});
    EXPECT_EQ(FailureOf(ReadQueryPointer, Short, Reason), TXFailure::xfMalformed);
    EXPECT_EQ(Reason, "a reply of 32 bytes in 31 bytes");
    EXPECT_EQ(FailureOf(ReadXkbGetState, Short, Reason), TXFailure::xfMalformed);
    EXPECT_EQ(FailureOf(ReadXkbUseExtension, Short, Reason), TXFailure::xfMalformed);
    EXPECT_EQ(FailureOf(ReadQueryExtension, Short, Reason), TXFailure::xfMalformed);
    EXPECT_EQ(FailureOf(ReadModifierMapping, TXBytes({Bytes.data(), 0}), Reason), TXFailure::xfMalformed);
    EXPECT_EQ(Reason, "a reply of 32 bytes in 0 bytes");
}

/// An XKB reply with its fixed part Raw, and Tail after it, in a buffer as
/// long as its length field says: Units four-byte units beyond 32 bytes.
template <class TRaw>
std::vector<std::uint8_t> XkbReply(TRaw Raw, const std::vector<std::uint8_t>& Tail, std::uint32_t Units)
{
    std::vector<std::uint8_t> Bytes(32 + std::size_t{4} * Units, 0);
    Raw.response_type = 1;
    Raw.length = Units;
    std::memcpy(Bytes.data(), &Raw, std::min(sizeof Raw, Bytes.size()));
    for (std::size_t I = 0; I < Tail.size() && sizeof Raw + I < Bytes.size(); ++I)
        Bytes[sizeof Raw + I] = Tail[I];
    return Bytes;
}

/// The units that hold the fixed part and Extra bytes after it.
template <class TRaw> std::uint32_t UnitsFor(std::size_t Extra)
{
    const std::size_t Beyond = sizeof(TRaw) + Extra > 32 ? sizeof(TRaw) + Extra - 32 : 0;
    return static_cast<std::uint32_t>((Beyond + 3) / 4);
}

struct TVirtualModCase {
    const char* Name;
    std::uint32_t Parts;  // which (XkbGetNames) or present (XkbGetMap)
    std::uint16_t VirtualMods;  // the mask of those present
    std::size_t Held;  // the items the reply holds after its fixed part
    std::string Fault;  // empty where it adds up
};

void PrintTo(const TVirtualModCase& Case, std::ostream* Out) { *Out << Case.Name; }

// The virtual modifiers' names: an atom for each present, in the order of
// their bits; indices 0 and 2 get 0x0101 * (place + 1).
const TVirtualModCase NamesCases[] = {
    {"Truthful", XCB_XKB_NAME_DETAIL_VIRTUAL_MOD_NAMES, 0x0005, 2, ""},
    {"ClaimsMoreThanItHolds", XCB_XKB_NAME_DETAIL_VIRTUAL_MOD_NAMES, 0xFFFF, 2, "16 virtual modifier names in "},
    {"OtherPartsFirst", XCB_XKB_NAME_DETAIL_VIRTUAL_MOD_NAMES | XCB_XKB_NAME_DETAIL_KEYCODES, 0x0005, 2,
     "names of other parts than the virtual modifiers'"},
    {"NotTheVirtualModifiers", XCB_XKB_NAME_DETAIL_GROUP_NAMES, 0x0005, 2,
     "names of other parts than the virtual modifiers'"},
};

class ReadXkbGetNamesTest : public testing::TestWithParam<TVirtualModCase> {};

TEST_P(ReadXkbGetNamesTest, AnAtomForEachPresent)
{
    const TVirtualModCase& Case = GetParam();
    xcb_xkb_get_names_reply_t Raw{};
    Raw.which = Case.Parts;
    Raw.virtualMods = Case.VirtualMods;
    std::vector<std::uint8_t> Tail;
    for (std::size_t Place = 0; Place < Case.Held; ++Place) {
        const std::uint32_t Atom = 0x0101U * static_cast<std::uint32_t>(Place + 1);
        const auto* From = reinterpret_cast<const std::uint8_t*>(&Atom);
        Tail.insert(Tail.end(), From, From + 4);
    }
    const std::vector<std::uint8_t> Bytes = XkbReply(Raw, Tail, UnitsFor<xcb_xkb_get_names_reply_t>(Tail.size()));

    const TXReply<TXkbVirtualModNames> Reply = ReadXkbGetNames(TXBytes::OfReply(Bytes.data()));

    if (!Case.Fault.empty()) {
        EXPECT_EQ(Reply.Failure, TXFailure::xfMalformed);
        EXPECT_TRUE(Reply.Reason.starts_with(Case.Fault)) << Reply.Reason;
        return;
    }
    ASSERT_EQ(Reply.Failure, TXFailure::xfNone) << Reply.Reason;
    TXkbVirtualModNames Expected{};
    Expected[0] = 0x0101;
    Expected[2] = 0x0202;
    EXPECT_EQ(Reply.Value, Expected);
}

INSTANTIATE_TEST_SUITE_P(Table, ReadXkbGetNamesTest, testing::ValuesIn(NamesCases), testing::PrintToStringParamName());

// The virtual modifiers' real modifiers: a byte for each present.
const TVirtualModCase MapCases[] = {
    {"Truthful", XCB_XKB_MAP_PART_VIRTUAL_MODS, 0x0005, 2, ""},
    {"ClaimsMoreThanItHolds", XCB_XKB_MAP_PART_VIRTUAL_MODS, 0xFFFF, 0, "16 virtual modifiers in "},
    {"OtherPartsFirst", XCB_XKB_MAP_PART_VIRTUAL_MODS | XCB_XKB_MAP_PART_KEY_SYMS, 0x0005, 2,
     "a map of other parts than the virtual modifiers"},
};

class ReadXkbGetMapTest : public testing::TestWithParam<TVirtualModCase> {};

TEST_P(ReadXkbGetMapTest, RealModifiersForEachPresent)
{
    const TVirtualModCase& Case = GetParam();
    xcb_xkb_get_map_reply_t Raw{};
    Raw.present = static_cast<std::uint16_t>(Case.Parts);
    Raw.virtualMods = Case.VirtualMods;
    std::vector<std::uint8_t> Tail;
    for (std::size_t Place = 0; Place < Case.Held; ++Place)
        Tail.push_back(static_cast<std::uint8_t>(0x10U << Place));
    const std::vector<std::uint8_t> Bytes = XkbReply(Raw, Tail, UnitsFor<xcb_xkb_get_map_reply_t>(Tail.size()));

    const TXReply<TXkbVirtualMods> Reply = ReadXkbGetMap(TXBytes::OfReply(Bytes.data()));

    if (!Case.Fault.empty()) {
        EXPECT_EQ(Reply.Failure, TXFailure::xfMalformed);
        EXPECT_TRUE(Reply.Reason.starts_with(Case.Fault)) << Reply.Reason;
        return;
    }
    ASSERT_EQ(Reply.Failure, TXFailure::xfNone) << Reply.Reason;
    TXkbVirtualMods Expected{};
    Expected[0] = 0x10;
    Expected[2] = 0x20;
    EXPECT_EQ(Reply.Value, Expected);
}

INSTANTIATE_TEST_SUITE_P(Table, ReadXkbGetMapTest, testing::ValuesIn(MapCases), testing::PrintToStringParamName());

TEST(ReadInternAtom, TheAtomOrNone)
{
    std::vector<std::uint8_t> Bytes(32, 0);
    Bytes[0] = 1;
    const std::uint32_t Atom = 321;
    std::memcpy(&Bytes[8], &Atom, sizeof Atom);
    const TXReply<std::uint32_t> Reply = ReadInternAtom(TXBytes::OfReply(Bytes.data()));
    ASSERT_EQ(Reply.Failure, TXFailure::xfNone);
    EXPECT_EQ(Reply.Value, 321U);
}

}  // namespace
