// XWayland told from the process behind the X socket, on process trees of the
// test's own laid out as /proc lays them out.
#include "x11/xwayland.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include <sys/socket.h>
#include <unistd.h>

namespace {

struct TCase {
    const char* Name;
    int Pid;
    std::map<std::string, std::string> Files;  // path under the fake /proc, and its text
    std::optional<std::string> Found;  // the process name reported; none: not XWayland
};

const TCase Cases[] = {
    {"XwaylandItself", 100, {{"100/comm", "Xwayland\n"}}, "Xwayland"},
    {"CompositorThatStartedIt",
     200,
     {{"200/comm", "weston\n"},
      {"200/task/200/children", "201 202 "},
      {"201/comm", "weston-keyboard\n"},
      {"202/comm", "Xwayland\n"}},
     "weston"},
    {"StartedFromAnotherThread",
     300,
     {{"300/comm", "kwin_wayland\n"},
      {"300/task/300/children", ""},
      {"300/task/301/children", "302 "},
      {"302/comm", "Xwayland\n"}},
     "kwin_wayland"},
    {"AnotherServer", 400, {{"400/comm", "Xvfb\n"}, {"400/task/400/children", ""}}, std::nullopt},
    {"ChildrenThatAreNotXwayland",
     500,
     {{"500/comm", "sway\n"}, {"500/task/500/children", "501 "}, {"501/comm", "Xwayland-helper\n"}},
     std::nullopt},
    // An X server of its own is taken at its name: its children are not read.
    {"XServerOfItsOwn",
     700,
     {{"700/comm", "Xorg\n"}, {"700/task/700/children", "701 "}, {"701/comm", "Xwayland\n"}},
     std::nullopt},
    {"ProcessGone", 600, {}, std::nullopt},
    {"NoPeerProcess", 0, {{"0/comm", "Xwayland\n"}}, std::nullopt},
};

void PrintTo(const TCase& Case, std::ostream* Out) { *Out << Case.Name; }

class XWaylandServerTest : public testing::TestWithParam<TCase> {};

TEST_P(XWaylandServerTest, ToldFromTheProcessTree)
{
    const TCase& Case = GetParam();
    std::string Template = testing::TempDir() + "brimsel-proc-XXXXXX";
    ASSERT_NE(mkdtemp(Template.data()), nullptr);
    const std::filesystem::path Proc(Template);
    for (const auto& [Path, Text] : Case.Files) {
        std::filesystem::create_directories((Proc / Path).parent_path());
        std::ofstream(Proc / Path) << Text;
    }

    const std::optional<TXWaylandServer> Server = XWaylandServerOf(Case.Pid, 1000, Proc.string());

    ASSERT_EQ(Server.has_value(), Case.Found.has_value());
    if (Server) {
        EXPECT_EQ(Server->Name, *Case.Found);
        EXPECT_EQ(Server->Pid, Case.Pid);
        EXPECT_EQ(Server->Uid, 1000U);
    }
    std::filesystem::remove_all(Proc);
}

INSTANTIATE_TEST_SUITE_P(Table, XWaylandServerTest, testing::ValuesIn(Cases), testing::PrintToStringParamName());

// The kernel names the peer of a local socket: here the test itself, which
// is no XWayland.
TEST(SocketPeer, TheKernelNamesIt)
{
    int Pair[2] = {-1, -1};
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, Pair), 0);
    const std::optional<TSocketPeer> Peer = SocketPeer(Pair[0]);
    ASSERT_TRUE(Peer);
    EXPECT_EQ(Peer->Pid, getpid());
    EXPECT_EQ(Peer->Uid, getuid());
    EXPECT_FALSE(XWaylandBehind(Peer)) << "this test is no Xwayland";
    close(Pair[0]);
    close(Pair[1]);
}

TEST(SocketPeer, NoneWithoutALocalSocket)
{
    EXPECT_FALSE(SocketPeer(-1));
    const int Tcp = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(Tcp, 0);
    EXPECT_FALSE(SocketPeer(Tcp));
    close(Tcp);
    EXPECT_FALSE(XWaylandBehind(std::nullopt));
}

}  // namespace
