// What of an error message's outside text reaches the terminal: everything
// but the characters a terminal may act on or break the line at.
#include "keyboard_error.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TCase {
    const char* Name;
    std::u16string Message;
    std::u16string Shown;
};

const TCase Cases[] = {
    {"PlainTextKept", u"Cannot open :0", u"Cannot open :0"},
    {"C0Shown", u"a\nb\tc\x1b[2Jd", u"a?b?c?[2Jd"},
    {"DelShown",
     u"a\x7f"
     u"b",
     u"a?b"},
    {"C1Shown",
     u"\x80"
     u"a\x85"
     u"b\x9b"
     u"2Jc\x9f",
     u"?a?b?2Jc?"},
    {"LineAndParagraphSeparatorsShown",
     u"a\u2028"
     u"b\u2029"
     u"c",
     u"a?b?c"},
    {"OtherTextKept", u"\xa0\xe9\u2027\u00ff\u4e2d", u"\xa0\xe9\u2027\u00ff\u4e2d"},
};

void PrintTo(const TCase& Case, std::ostream* Out) { *Out << Case.Name; }

class KeyboardErrorTest : public testing::TestWithParam<TCase> {};

TEST_P(KeyboardErrorTest, MessageIsTerminalSafe)
{
    const TCase& Case = GetParam();
    EXPECT_EQ(EKeyboardError(Case.Message).Message(), Case.Shown);
}

INSTANTIATE_TEST_SUITE_P(Table, KeyboardErrorTest, testing::ValuesIn(Cases), testing::PrintToStringParamName());

}  // namespace
