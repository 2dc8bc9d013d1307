// The local server's socket addresses: the abstract name and the file, each
// exactly the path with nothing of the other left in it, and the length
// connect() is given.
#include "x11/socket.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>

namespace {

using namespace std::string_literals;

struct TAddressCase {
    const char* Name;
    int Display;
    bool bAbstract;
    std::string Path;  // sun_path up to the length connect() is given
};

void PrintTo(const TAddressCase& Case, std::ostream* Out) { *Out << Case.Name; }

class XLocalSocketAddressTest : public testing::TestWithParam<TAddressCase> {};

TEST_P(XLocalSocketAddressTest, IsThePathAloneWithItsLength)
{
    const TAddressCase& Case = GetParam();
    socklen_t Length = 0;
    const sockaddr_un Address = XLocalSocketAddress(Case.Display, Case.bAbstract, Length);
    EXPECT_EQ(Address.sun_family, AF_UNIX);
    ASSERT_EQ(Length, offsetof(sockaddr_un, sun_path) + Case.Path.size());
    EXPECT_EQ(std::string(Address.sun_path, Case.Path.size()), Case.Path);
    // Nothing after it: the file's path ends where the length says.
    for (std::size_t I = Case.Path.size(); I < sizeof Address.sun_path; ++I)
        ASSERT_EQ(Address.sun_path[I], '\0') << "byte " << I;
}

INSTANTIATE_TEST_SUITE_P(Addresses, XLocalSocketAddressTest,
                         testing::Values(TAddressCase{"Abstract", 612, true, "\0/tmp/.X11-unix/X612"s},
                                         TAddressCase{"File", 612, false, "/tmp/.X11-unix/X612\0"s},
                                         TAddressCase{"DisplayZeroFile", 0, false, "/tmp/.X11-unix/X0\0"s},
                                         TAddressCase{"LargestDisplayAbstract", 2147483647, true,
                                                      "\0/tmp/.X11-unix/X2147483647"s}),
                         testing::PrintToStringParamName());

}  // namespace
