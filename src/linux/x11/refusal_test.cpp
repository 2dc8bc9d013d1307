// The setup bytes the program speaks itself when a server has refused the
// connection and is asked for its reason: the request, with the padding
// servers insist on, and the reason read out of each kind of reply.
#include "x11/refusal.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using namespace std::string_literals;

// A setup reply: status, the byte after it, the protocol version 11.0, the
// length of the rest in four-byte units, then the rest.
std::string Reply(char Status, char Second, std::size_t Units, const std::string& Rest)
{
    return std::string{Status, Second, 11, 0, 0, 0, static_cast<char>(Units & 0xFF), static_cast<char>(Units >> 8)} +
           Rest;
}

TEST(XSetupRequest, PadsTheAuthorizationNameAndDataToFourBytes)
{
    const std::string Cookie = "0123456789abcdef";
    EXPECT_EQ(XSetupRequest("MIT-MAGIC-COOKIE-1", Cookie),
              "l\0\x0b\0\0\0\x12\0\x10\0\0\0"s + "MIT-MAGIC-COOKIE-1\0\0"s + Cookie);
    EXPECT_EQ(XSetupRequest("", ""), "l\0\x0b\0\0\0\0\0\0\0\0\0"s);
}

TEST(XSetupReplySize, IsTheHeaderAndTheLengthItGives)
{
    EXPECT_EQ(XSetupReplySize(Reply(1, 0, 0x0102, "")), 8U + 4U * 0x0102);
    EXPECT_EQ(XSetupReplySize("\0\0"s), XSetupReplyHeaderSize);
}

struct TRefusalCase {
    const char* Name;
    std::string Bytes;
    std::string Reason;
};

void PrintTo(const TRefusalCase& Case, std::ostream* Out) { *Out << Case.Name; }

class XSetupRefusalTest : public testing::TestWithParam<TRefusalCase> {};

TEST_P(XSetupRefusalTest, ReadsTheReason)
{
    const TRefusalCase& Case = GetParam();
    EXPECT_EQ(XSetupRefusal(Case.Bytes), Case.Reason);
}

const std::string Crowded = "Maximum number of clients reached";  // 33 bytes, padded to 36
const std::string NoAuth = "Authorization required, but no authorization protocol specified\n";  // 64 bytes

INSTANTIATE_TEST_SUITE_P(
    Replies, XSetupRefusalTest,
    testing::Values(TRefusalCase{"Failed", Reply(0, 33, 9, Crowded + "\0\0\0"s), Crowded},
                    TRefusalCase{"AuthenticateWithoutPadding", Reply(2, 0, 16, NoAuth),
                                 "Authorization required, but no authorization protocol specified"},
                    TRefusalCase{"AuthenticatePaddedWithZeros", Reply(2, 0, 3, "Invalid key\0"s), "Invalid key"},
                    TRefusalCase{"Accepted", Reply(1, 0, 2, "12345678"), ""},
                    TRefusalCase{"FailedCutShort", Reply(0, 33, 9, Crowded.substr(0, 20)), ""},
                    TRefusalCase{"HeaderCutShort", "\0\x21\x0b\0"s, ""},
                    TRefusalCase{"FailedLongerThanItsData", Reply(0, 40, 2, "too long"), "too long"},
                    TRefusalCase{"Empty", "", ""}),
    testing::PrintToStringParamName());

}  // namespace
