// The authority file's lookup: the address a server is filed under for each
// kind of peer, and which entry of a file holds its cookie.
#include "x11/authority.h"

#include <gtest/gtest.h>

#include <X11/Xauth.h>
#include <xcb/xproto.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/un.h>

#include <cstring>
#include <ostream>
#include <string>

namespace {

using namespace std::string_literals;

// The peer as getpeername() gives it: of Family, at Address for an IP one.
sockaddr_storage Peer(sa_family_t Family, const char* Address = nullptr)
{
    sockaddr_storage Peer{};
    Peer.ss_family = Family;
    if (Family == AF_INET)
        inet_pton(AF_INET, Address, &reinterpret_cast<sockaddr_in&>(Peer).sin_addr);
    if (Family == AF_INET6)
        inet_pton(AF_INET6, Address, &reinterpret_cast<sockaddr_in6&>(Peer).sin6_addr);
    return Peer;
}

struct TAddressCase {
    const char* Name;
    sockaddr_storage Peer;
    TXAuthAddress Address;
};

void PrintTo(const TAddressCase& Case, std::ostream* Out) { *Out << Case.Name; }

class XAuthAddressTest : public testing::TestWithParam<TAddressCase> {};

TEST_P(XAuthAddressTest, FilesTheServerUnderItsAddressOrThisHostsName)
{
    const TAddressCase& Case = GetParam();
    EXPECT_EQ(XAuthAddress(Case.Peer, "workstation"), Case.Address);
}

INSTANTIATE_TEST_SUITE_P(
    Peers, XAuthAddressTest,
    testing::Values(
        TAddressCase{"LocalSocket", Peer(AF_UNIX), {FamilyLocal, "workstation"}},
        TAddressCase{"IPv4Loopback", Peer(AF_INET, "127.0.0.1"), {FamilyLocal, "workstation"}},
        TAddressCase{
            "IPv4LoopbackNetworkElsewhere", Peer(AF_INET, "127.1.2.3"), {XCB_FAMILY_INTERNET, "\x7f\x01\x02\x03"s}},
        TAddressCase{"IPv4", Peer(AF_INET, "192.0.2.7"), {XCB_FAMILY_INTERNET, "\xc0\x00\x02\x07"s}},
        TAddressCase{"IPv6Loopback", Peer(AF_INET6, "::1"), {FamilyLocal, "workstation"}},
        TAddressCase{"IPv4LoopbackInIPv6", Peer(AF_INET6, "::ffff:127.0.0.1"), {FamilyLocal, "workstation"}},
        TAddressCase{"IPv4InIPv6", Peer(AF_INET6, "::ffff:192.0.2.7"), {XCB_FAMILY_INTERNET, "\xc0\x00\x02\x07"s}},
        TAddressCase{"IPv6",
                     Peer(AF_INET6, "2001:db8::1"),
                     {XCB_FAMILY_INTERNET_6, "\x20\x01\x0d\xb8\0\0\0\0\0\0\0\0\0\0\0\x01"s}}),
    testing::PrintToStringParamName());

// One entry of an authority file: each field a big-endian length and its bytes.
std::string Field(const std::string& Bytes)
{
    return std::string{static_cast<char>(Bytes.size() >> 8), static_cast<char>(Bytes.size() & 0xFF)} + Bytes;
}

std::string Entry(unsigned short Family, const std::string& Address, const std::string& Number, const std::string& Name,
                  const std::string& Data)
{
    return std::string{static_cast<char>(Family >> 8), static_cast<char>(Family & 0xFF)} + Field(Address) +
           Field(Number) + Field(Name) + Field(Data);
}

const std::string Cookie = "MIT-MAGIC-COOKIE-1";
const TXAuthAddress Here{FamilyLocal, "workstation"};

struct TCookieCase {
    const char* Name;
    std::string File;
    std::optional<std::string> Data;  // the cookie found for Here and display 7
};

void PrintTo(const TCookieCase& Case, std::ostream* Out) { *Out << Case.Name; }

class FindXAuthCookieTest : public testing::TestWithParam<TCookieCase> {};

TEST_P(FindXAuthCookieTest, TakesTheFirstEntryForTheServer)
{
    const TCookieCase& Case = GetParam();
    const std::optional<TXAuthCookie> Found = FindXAuthCookie(Case.File, Here, 7);
    ASSERT_EQ(Found.has_value(), Case.Data.has_value());
    if (Found) {
        EXPECT_EQ(Found->Name, Cookie);
        EXPECT_EQ(Found->Data, *Case.Data);
    }
}

const std::string Match = Entry(FamilyLocal, "workstation", "7", Cookie, "right");

INSTANTIATE_TEST_SUITE_P(
    Files, FindXAuthCookieTest,
    testing::Values(
        TCookieCase{"Exact", Match, "right"},
        TCookieCase{"AfterOthers",
                    Entry(FamilyLocal, "workstation", "8", Cookie, "display 8") +
                        Entry(FamilyLocal, "elsewhere", "7", Cookie, "another host") +
                        Entry(XCB_FAMILY_INTERNET, "workstation", "7", Cookie, "another family") +
                        Entry(FamilyLocal, "workstation", "7", "XDM-AUTHORIZATION-1", "another kind") + Match,
                    "right"},
        TCookieCase{"FirstOfTwo", Match + Entry(FamilyLocal, "workstation", "7", Cookie, "second"), "right"},
        TCookieCase{"WildFamily", Entry(FamilyWild, "", "7", Cookie, "wild"), "wild"},
        TCookieCase{"AnyDisplay", Entry(FamilyLocal, "workstation", "", Cookie, "any"), "any"},
        TCookieCase{"NoneForTheServer", Entry(FamilyLocal, "workstation", "70", Cookie, "x"), std::nullopt},
        TCookieCase{"CutShortBeforeTheEntry", Match.substr(0, Match.size() - 1), std::nullopt},
        TCookieCase{"CutShortAfterIt", Match + Match.substr(0, 5), "right"},
        TCookieCase{"LengthsPastTheEnd", std::string(2, '\0') + "\xff\xff" + "abc", std::nullopt},
        TCookieCase{"Empty", "", std::nullopt}),
    testing::PrintToStringParamName());

}  // namespace
