// UTF-8 in and out: well-formed text round-trips, and no ill-formed byte
// sequence decodes to a character it does not spell.
#include "utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Bytes and Text are string objects rather than plain literals, so a row can give an explicit
// length and keep a NUL inside.
struct TDecodeCase {
    const char* Name;
    std::string Bytes;
    std::u16string Text;
};

// The number of U+FFFD shows where decoding resumes. In E0 80 AF the 80 cannot follow E0, so each
// of the three bytes is replaced by itself. E2 82 is a valid start that stops short, so both bytes
// together give one U+FFFD and a following N survives.
const TDecodeCase DecodeCases[] = {
    {"Ascii", "ON", u"ON"},
    {"TwoBytes", "\xC3\xB8", u"\u00F8"},
    {"ThreeBytes", "\xE2\x82\xAC", u"\u20AC"},
    {"FourBytesBecomeASurrogatePair", "\xF0\x9F\x98\x80", u"\U0001F600"},
    {"HighestCodePoint", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
    {"OverlongLetterO", "\xC1\x8FN", u"\uFFFD\uFFFDN"},
    {"OverlongThreeByteSlash", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
    {"OverlongFourByte", "\xF0\x8F\xBF\xBF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"EncodedSurrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
    {"AboveUnicode", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"InvalidLeadBytes", "\xF5\xFF\xFE", u"\uFFFD\uFFFD\uFFFD"},
    {"StrayContinuation", "O\x80N", u"O\uFFFDN"},
    {"CutOffAtEnd", "ON\xE2\x82", u"ON\uFFFD"},
    {"CutOffBeforeAscii", "\xE2\x82N", u"\uFFFDN"},
    {"NulIsKept", std::string("O\0N", 3), std::u16string(u"O\0N", 3)},
};

// GoogleTest finds this by the argument's type, and PrintToStringParamName turns the output into
// the test's name. Names must therefore be unique and hold only letters, digits and underscores.
void PrintTo(const TDecodeCase& Case, std::ostream* Out) { *Out << Case.Name; }

class Utf8DecodeTest : public testing::TestWithParam<TDecodeCase> {};

TEST_P(Utf8DecodeTest, Text)
{
    const TDecodeCase& Case = GetParam();
    EXPECT_EQ(Utf8ToText(Case.Bytes), Case.Text);
}

INSTANTIATE_TEST_SUITE_P(Table, Utf8DecodeTest, testing::ValuesIn(DecodeCases), testing::PrintToStringParamName());

TEST(Utf8, EncodesAndRoundTrips)
{
    // The text covers encoded lengths of one to four bytes. U+1F600 is held as the two units D83D
    // DE00, which must be joined before they are encoded as F0 9F 98 80.
    const std::u16string Text = u"Eks : \u00F8\u20AC\U0001F600";
    EXPECT_EQ(TextToUtf8(Text), "Eks : \xC3\xB8\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(Utf8ToText(TextToUtf8(Text)), Text);
}

TEST(Utf8, LoneSurrogatesBecomeReplacement)
{
    // The x checks that the unit after an unpaired high surrogate is not swallowed with it.
    EXPECT_EQ(TextToUtf8(std::u16string(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx");
    EXPECT_EQ(TextToUtf8(std::u16string(1, char16_t(0xDC00))), "\xEF\xBF\xBD");
    // Two high surrogates do not form a pair, so each gets its own EF BF BD.
    EXPECT_EQ(TextToUtf8(std::u16string(2, char16_t(0xDBFF))), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
