// The reader of the connection setup, handed setups built byte by byte as a
// server would send them, truthful or lying about the number of screens, a
// screen's depths, a depth's visuals, the vendor's name or the pixmap
// formats: the roots read from one that adds up, the fault named for one that
// does not. Each buffer is exactly as long as its length field says.
#include "x11/setup_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

/// A screen: its root window, and the visuals of each of its depths.
struct TScreenShape {
    std::uint32_t Root;
    std::vector<unsigned> Visuals;
};

/// A setup to build; each Claimed... where set, is the count written in
/// place of the true one.
struct TSetupShape {
    std::vector<TScreenShape> Screens;
    unsigned VendorLength = 5;
    unsigned Formats = 2;
    int ClaimedScreens = -1;
    int ClaimedDepths = -1;  // of the last screen
    int ClaimedVisuals = -1;  // of the last screen's last depth
    int ClaimedVendorLength = -1;
    int ClaimedFormats = -1;
    std::uint8_t MinKeycode = 8;
    std::uint8_t MaxKeycode = 255;
};

template <class T> void Put(std::vector<std::uint8_t>& Bytes, std::size_t At, T Value)
{
    std::memcpy(&Bytes[At], &Value, sizeof Value);
}

/// The setup as the server would send it: the 40 bytes of its head, the
/// vendor's name padded to four, 8 bytes a pixmap format, then the screens,
/// each 40 bytes and its depths, each 8 bytes and 24 a visual.
std::vector<std::uint8_t> Built(const TSetupShape& Shape)
{
    std::vector<std::uint8_t> Bytes(40 + ((Shape.VendorLength + 3) & ~3U) + 8 * Shape.Formats, 0);
    Bytes[0] = 1;
    Put<std::uint16_t>(Bytes, 24,
                       static_cast<std::uint16_t>(Shape.ClaimedVendorLength >= 0 ? unsigned(Shape.ClaimedVendorLength)
                                                                                 : Shape.VendorLength));
    Bytes[28] =
        static_cast<std::uint8_t>(Shape.ClaimedScreens >= 0 ? unsigned(Shape.ClaimedScreens) : Shape.Screens.size());
    Bytes[29] = static_cast<std::uint8_t>(Shape.ClaimedFormats >= 0 ? unsigned(Shape.ClaimedFormats) : Shape.Formats);
    Bytes[34] = Shape.MinKeycode;
    Bytes[35] = Shape.MaxKeycode;
    for (std::size_t S = 0; S < Shape.Screens.size(); ++S) {
        const TScreenShape& Screen = Shape.Screens[S];
        const bool bLast = S + 1 == Shape.Screens.size();
        const std::size_t At = Bytes.size();
        Bytes.resize(At + 40);
        Put(Bytes, At, Screen.Root);
        Bytes[At + 39] = static_cast<std::uint8_t>(bLast && Shape.ClaimedDepths >= 0 ? unsigned(Shape.ClaimedDepths)
                                                                                     : Screen.Visuals.size());
        for (std::size_t D = 0; D < Screen.Visuals.size(); ++D) {
            const std::size_t Depth = Bytes.size();
            const bool bLastDepth = bLast && D + 1 == Screen.Visuals.size();
            Bytes.resize(Depth + 8 + 24 * std::size_t{Screen.Visuals[D]});
            Bytes[Depth] = 24;
            Put<std::uint16_t>(Bytes, Depth + 2,
                               static_cast<std::uint16_t>(bLastDepth && Shape.ClaimedVisuals >= 0
                                                              ? unsigned(Shape.ClaimedVisuals)
                                                              : Screen.Visuals[D]));
        }
    }
    Put<std::uint16_t>(Bytes, 6, static_cast<std::uint16_t>((Bytes.size() - 8) / 4));
    return Bytes;
}

struct TSetupCase {
    const char* Name;
    TSetupShape Shape;
    std::vector<std::uint32_t> Roots;  // where it adds up
    std::string Fault;  // what does not add up; empty where it does
};

void PrintTo(const TSetupCase& Case, std::ostream* Out) { *Out << Case.Name; }

template <class TChange> TSetupShape With(TSetupShape Shape, TChange Change)
{
    Change(Shape);
    return Shape;
}

// Two screens as Xvfb has them (depths of 1, 24 and 32 bits, visuals in the
// middle one), so that the second root is found after the first's depths.
const TSetupShape TwoScreens{{{0x100, {0, 4, 1}}, {0x200, {0, 2}}}};
const TSetupShape OneScreen{{{0x100, {0, 4, 1}}}};

// clang-format off
const TSetupCase Cases[] = {
    {"TwoScreens", TwoScreens, {0x100, 0x200}, ""},
    {"NoScreens", TSetupShape{}, {}, ""},
    {"NoVendorNoFormatsNoDepths", With(OneScreen, [](TSetupShape& S) { S.VendorLength = 0; S.Formats = 0; S.Screens[0].Visuals = {}; }), {0x100}, ""},
    {"LargestDepthsAndVisuals", With(OneScreen, [](TSetupShape& S) { S.Screens[0].Visuals = std::vector<unsigned>(255, 0); S.Screens[0].Visuals[254] = 2000; }), {0x100}, ""},
    {"SixtyScreensClaimed", With(OneScreen, [](TSetupShape& S) { S.ClaimedScreens = 60; }), {}, "screen 1 of 60 in 0 bytes"},
    {"LargestScreenCountClaimed", With(TwoScreens, [](TSetupShape& S) { S.ClaimedScreens = 255; }), {}, "screen 2 of 255 in 0 bytes"},
    {"MoreDepthsClaimed", With(TwoScreens, [](TSetupShape& S) { S.ClaimedDepths = 255; }), {}, "screen 1's depth 2 of 255 in 0 bytes"},
    {"MoreVisualsClaimed", With(OneScreen, [](TSetupShape& S) { S.ClaimedVisuals = 65535; }), {}, "screen 0's depth 2 of 3 with 65535 visuals in 24 bytes"},
    {"ALongerVendorClaimed", With(OneScreen, [](TSetupShape& S) { S.ClaimedVendorLength = 65535; }), {}, "a vendor of 65535 bytes in 208 bytes"},
    {"MorePixmapFormatsClaimed", With(OneScreen, [](TSetupShape& S) { S.ClaimedFormats = 255; }), {}, "255 pixmap formats in 200 bytes"},
    {"KeycodesFrom8To8", With(OneScreen, [](TSetupShape& S) { S.MinKeycode = 8; S.MaxKeycode = 8; }), {0x100}, ""},
    {"KeycodesFromBelow8", With(OneScreen, [](TSetupShape& S) { S.MinKeycode = 0; }), {}, "keycodes 0 to 255"},
    {"KeycodesOutOfOrder", With(OneScreen, [](TSetupShape& S) { S.MinKeycode = 9; S.MaxKeycode = 8; }), {}, "keycodes 9 to 8"},
};
// clang-format on

class ReadXSetupTest : public testing::TestWithParam<TSetupCase> {};

TEST_P(ReadXSetupTest, ReadsOnlyWhatTheSetupHolds)
{
    const TSetupCase& Case = GetParam();
    const std::vector<std::uint8_t> Bytes = Built(Case.Shape);
    const TXReply<TXSetup> Setup = ReadXSetup(TXBytes::OfSetup(Bytes.data()));
    EXPECT_EQ(Setup.Reason, Case.Fault);
    if (!Case.Fault.empty()) {
        EXPECT_EQ(Setup.Failure, TXFailure::xfMalformed);
        return;
    }
    ASSERT_EQ(Setup.Failure, TXFailure::xfNone);
    EXPECT_EQ(Setup.Value.Roots, Case.Roots);
    EXPECT_EQ(Setup.Value.MinKeycode, Case.Shape.MinKeycode);
    EXPECT_EQ(Setup.Value.MaxKeycode, Case.Shape.MaxKeycode);
}

INSTANTIATE_TEST_SUITE_P(Table, ReadXSetupTest, testing::ValuesIn(Cases), testing::PrintToStringParamName());

// A setup whose length field leaves out its head: libxcb keeps 8 bytes of it.
TEST(ReadXSetup, HeadShorterThanItsFieldsIsNamed)
{
    std::vector<std::uint8_t> Bytes(8, 0);
    Bytes[0] = 1;
    const TXReply<TXSetup> Setup = ReadXSetup(TXBytes::OfSetup(Bytes.data()));
    EXPECT_EQ(Setup.Failure, TXFailure::xfMalformed);
    EXPECT_EQ(Setup.Reason, "a setup of 40 bytes in 8 bytes");
}

}  // namespace
