// The error lines of failed requests: each X error by its name, the core
// protocol's and XKB's own, told by the extension's first error where the
// server has given it, with the code beside it; and the line of a reply that
// does not add up.
#include "x11/error.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct TErrorCase {
    const char* Name;
    unsigned Code;
    unsigned XkbFirstError;  // 0 where the server's XKB is not known
    std::u16string Text;  // how the error reads in the line
};

void PrintTo(const TErrorCase& Case, std::ostream* Out) { *Out << Case.Name; }

const TErrorCase Cases[] = {
    {"BadRequest", 1, 0, u"BadRequest (X error 1)"},
    {"BadValue", 2, 129, u"BadValue (X error 2)"},
    {"BadMatch", 8, 0, u"BadMatch (X error 8)"},
    {"BadAccess", 10, 0, u"BadAccess (X error 10)"},
    {"BadAlloc", 11, 0, u"BadAlloc (X error 11)"},
    {"BadLength", 16, 0, u"BadLength (X error 16)"},
    {"BadImplementation", 17, 0, u"BadImplementation (X error 17)"},
    {"PastTheCoreErrors", 18, 0, u"X error 18"},
    {"Zero", 0, 0, u"X error 0"},
    {"BadKeyboard", 129, 129, u"BadKeyboard (X error 129)"},
    {"BadKeyboardWhereTheServerPutsIt", 150, 150, u"BadKeyboard (X error 150)"},
    {"BadKeyboardLast", 255, 255, u"BadKeyboard (X error 255)"},
    {"XkbNotKnown", 129, 0, u"X error 129"},
    {"AfterXkbsOnly", 130, 129, u"X error 130"},
    {"BeforeXkbs", 128, 129, u"X error 128"},
    // A first error among the core's is no server's: the core name stands.
    {"FirstErrorAmongTheCores", 5, 5, u"BadAtom (X error 5)"},
};

class XErrorNameTest : public testing::TestWithParam<TErrorCase> {};

TEST_P(XErrorNameTest, NamesItWithItsCode)
{
    const TErrorCase& Case = GetParam();
    const TXFault Fault{TXFailure::xfRefused, Case.Code, Case.XkbFirstError, {}};
    EXPECT_EQ(XRequestError(":0", "XkbLatchLockState", Fault).Message(),
              u"The X display :0 refused XkbLatchLockState: " + Case.Text);
}

INSTANTIATE_TEST_SUITE_P(Table, XErrorNameTest, testing::ValuesIn(Cases), testing::PrintToStringParamName());

TEST(XRequestError, ReplyThatDoesNotAddUp)
{
    const TXFault Fault{TXFailure::xfMalformed, 0, 0, "8 × 255 keycodes in 16 bytes"};
    EXPECT_EQ(XRequestError(":0", "GetModifierMapping", Fault).Message(),
              u"The X display :0 sent a GetModifierMapping reply that does not add up (8 × 255 keycodes in 16 bytes)");
    EXPECT_EQ(XMalformedError(":0.1", "connection setup", "screen 1 of 60 in 0 bytes").Message(),
              u"The X display :0.1 sent a connection setup that does not add up (screen 1 of 60 in 0 bytes)");
}

}  // namespace
