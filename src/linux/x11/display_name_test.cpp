// Display names read as libxcb reads them: the forms of host, display and
// screen its parser takes, the protocols it honours and those it refuses,
// bracketed IPv6 addresses, and the numbers it would wrap round.
#include "x11/display_name.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// One row of the table. Rows are filled by position, so the order of the fields is part of every
// row below. The fields after bTaken are compared only where the name is taken.
struct TNameCase {
    const char* Name;
    std::string Display;  // the display name read
    bool bTaken;
    TXTransport Transport = TXTransport::xtLocal;
    std::string Host;
    bool bIPv6 = false;
    bool bTcpFallback = false;
    // The display number expected in Parsed.Display; the field called Display above holds the
    // whole name instead.
    int Number = 0;
    int Screen = 0;
};

// GoogleTest finds this by the argument's type, and PrintToStringParamName turns what it prints
// into the test's suffix. Each Name must therefore be unique and hold only letters, digits and
// underscores.
void PrintTo(const TNameCase& Case, std::ostream* Out) { *Out << Case.Name; }

class ParseXDisplayNameTest : public testing::TestWithParam<TNameCase> {};

TEST_P(ParseXDisplayNameTest, ReadsItAsLibxcbDoes)
{
    const TNameCase& Case = GetParam();
    TXDisplayName Parsed;
    // A mark that tells two things: a refused name must leave it in place, and a taken one must
    // replace it, even a local name whose Host is empty.
    Parsed.Host = "untouched";
    // Fatal on a mismatch, since the fields compared below would then mean nothing.
    ASSERT_EQ(ParseXDisplayName(Case.Display, Parsed), Case.bTaken);
    if (!Case.bTaken) {
        EXPECT_EQ(Parsed.Host, "untouched");
        return;
    }
    EXPECT_EQ(Parsed.Transport, Case.Transport);
    EXPECT_EQ(Parsed.Host, Case.Host);
    EXPECT_EQ(Parsed.bIPv6, Case.bIPv6);
    EXPECT_EQ(Parsed.bTcpFallback, Case.bTcpFallback);
    EXPECT_EQ(Parsed.Display, Case.Number);
    EXPECT_EQ(Parsed.Screen, Case.Screen);
}

/// A name that is not taken.
TNameCase Refused(const char* Name, const char* Display)
{
    // The values after false only fill the row; the test returns before it reads them.
    return {Name, Display, false, TXTransport::xtLocal, "", false, false, 0, 0};
}

constexpr TXTransport Local = TXTransport::xtLocal;
constexpr TXTransport Tcp = TXTransport::xtTcp;

// The numbers sit on the edges of what fits. For TCP, 59535 + 6000 = 65535 is the last port, so
// 59536 is refused, and 2147483647 fits an int but would overflow if the port were added to it.
// 4294967896 is 2^32 + 600 and would wrap round to display 600, as 4294967295 would to screen -1.
// The host ends at the last colon, so ::1:622 gives the host ::1, with bIPv6 false for want of
// brackets.
INSTANTIATE_TEST_SUITE_P(
    Names, ParseXDisplayNameTest,
    testing::Values(TNameCase{"Local", ":600", true, Local, "", false, true, 600, 0},
                    TNameCase{"LocalWithScreen", ":600.1", true, Local, "", false, true, 600, 1},
                    TNameCase{"LeadingZero", ":0600", true, Local, "", false, true, 600, 0},
                    TNameCase{"UnixHost", "unix:600", true, Local, "", false, false, 600, 0},
                    TNameCase{"HostName", "localhost:600", true, Tcp, "localhost", false, false, 600, 0},
                    TNameCase{"IPv4", "127.0.0.1:600.2", true, Tcp, "127.0.0.1", false, false, 600, 2},
                    TNameCase{"IPv6InBrackets", "[::1]:622", true, Tcp, "::1", true, false, 622, 0},
                    TNameCase{"IPv6WithoutBrackets", "::1:622", true, Tcp, "::1", false, false, 622, 0},
                    TNameCase{"UnixProtocolWithAHost", "unix/localhost:600", true, Local, "", false, false, 600, 0},
                    TNameCase{"UnixProtocolWithoutAHost", "unix/:600", true, Local, "", false, false, 600, 0},
                    TNameCase{"TcpProtocol", "tcp/localhost:600", true, Tcp, "localhost", false, false, 600, 0},
                    TNameCase{"InetProtocol", "inet/localhost:600", true, Tcp, "localhost", false, false, 600, 0},
                    TNameCase{"Inet6Protocol", "inet6/[::1]:600", true, Tcp, "::1", true, false, 600, 0},
                    TNameCase{"LargestTcpDisplay", "host:59535", true, Tcp, "host", false, false, 59535, 0},
                    Refused("TcpProtocolWithoutAHost", "tcp/:600"), Refused("InetProtocolWithoutAHost", "inet/:600"),
                    Refused("TcpProtocolToUnix", "tcp/unix:600"), Refused("LocalProtocol", "local/:600"),
                    Refused("UnknownProtocol", "foo/localhost:600"), Refused("EmptyProtocol", "/:600"),
                    Refused("BracketsAroundIPv4", "[127.0.0.1]:600"), Refused("BracketsAroundAName", "[localhost]:600"),
                    Refused("EmptyBrackets", "[]:600"), Refused("ScreenTooLarge", ":600.99999999999"),
                    Refused("ScreenThatWouldBeMinusOne", ":600.4294967295"),
                    Refused("DisplayThatWouldWrap", ":4294967896"), Refused("NegativeDisplay", ":-1"),
                    Refused("TcpPortTooLarge", "host:59536"), Refused("TcpLargestInt", "host:2147483647"),
                    Refused("NoColon", "localhost"), Refused("NoDisplayNumber", ":"),
                    Refused("DotWithoutScreen", ":600."), Refused("ControlCharacters", ":9\n\t1"),
                    Refused("Empty", "")),
    testing::PrintToStringParamName());

}  // namespace
