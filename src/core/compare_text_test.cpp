#include "compare_text.h"

#include <gtest/gtest.h>

namespace {

struct TCase {
    const char* Name;
    std::u16string_view S1;
    std::u16string_view S2;
    bool Equal;
};

const TCase Cases[] = {
    {"SameLetters", u"OFF", u"OFF", true},
    {"LowerAsciiFolds", u"off", u"OFF", true},
    {"MixedCaseFolds", u"oFf", u"OfF", true},
    {"BothEmpty", u"", u"", true},
    {"DigitsAndPunctuationUnchanged", u"a1-b", u"A1-B", true},
    {"TrailingBlank", u"ON ", u"ON", false},
    {"Prefix", u"O", u"ON", false},
    {"BracketsBesideLettersNotFolded", u"[", u"{", false},
    {"DotlessI", u"\u0131", u"I", false},
    {"DottedCapitalI", u"\u0130", u"I", false},
    {"LatinOneNotFolded", u"\u00e9", u"\u00c9", false},
    {"SharpS", u"\u00df", u"SS", false},
    {"FullwidthNotFolded", u"\uff4f\uff4e", u"ON", false},
};

// Names the row in test listings instead of dumping its bytes.
void PrintTo(const TCase& Case, std::ostream* Out) { *Out << Case.Name; }

class CompareTextTest : public testing::TestWithParam<TCase> {};

TEST_P(CompareTextTest, FoldsOnlyAsciiLetters)
{
    const TCase& Case = GetParam();
    EXPECT_EQ(CompareText(Case.S1, Case.S2) == 0, Case.Equal);
    EXPECT_EQ(CompareText(Case.S2, Case.S1) == 0, Case.Equal);
}

INSTANTIATE_TEST_SUITE_P(Table, CompareTextTest, testing::ValuesIn(Cases), testing::PrintToStringParamName());

TEST(CompareText, OrdersLikeUpperCase)
{
    EXPECT_LT(CompareText(u"abc", u"ABD"), 0);
    EXPECT_GT(CompareText(u"abd", u"ABC"), 0);
    EXPECT_LT(CompareText(u"ab", u"ABC"), 0);
    // '_' lies between 'Z' and 'a': folding puts 'a' before it.
    EXPECT_LT(CompareText(u"a", u"_"), 0);
}

}  // namespace
