// The logind session read from a cgroup file and logind's records, and the
// compositor socket found in a runtime directory, on files of the test's own.
#include "logind_session.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

struct TLineCase {
    const char* Name;
    std::string Line;
    std::string Id;
};

// Taking session- (8 characters) and .scope (6) off a unit leaves the id: session-c1.scope has 16,
// so 2 remain, while session-.scope has 14 and leaves none, which is refused. foot.scope lacks the
// prefix, and ..%2F holds characters other than letters and digits. The walk ends at the first
// match, before /app.
const TLineCase LineCases[] = {
    {"CgroupV2", "0::/user.slice/user-1000.slice/session-2.scope", "2"},
    {"SystemdHierarchyV1", "1:name=systemd:/user.slice/user-1000.slice/session-c1.scope", "c1"},
    {"SubgroupOfTheScope", "0::/user.slice/user-1000.slice/session-7.scope/app", "7"},
    {"UserManager", "0::/user.slice/user-1000.slice/user@1000.service/app.slice/foot.scope", ""},
    {"SystemService", "0::/system.slice/cron.service", ""},
    {"Root", "0::/", ""},
    {"EmptyId", "0::/user.slice/session-.scope", ""},
    {"IdThatLeavesTheDirectory", "0::/user.slice/session-..%2F.scope", ""},
    {"NoPath", "garbage", ""},
};

// PrintToStringParamName makes the test's name from this output, so each Name must be unique in
// its table and keep to letters, digits and underscores.
void PrintTo(const TLineCase& Case, std::ostream* Out) { *Out << Case.Name; }

class SessionIdTest : public testing::TestWithParam<TLineCase> {};

TEST_P(SessionIdTest, FromTheLine)
{
    const TLineCase& Case = GetParam();
    EXPECT_EQ(SessionIdInCgroupLine(Case.Line), Case.Id);
}

INSTANTIATE_TEST_SUITE_P(Table, SessionIdTest, testing::ValuesIn(LineCases), testing::PrintToStringParamName());

/// A directory of the test's own, removed with everything in it.
class TTempDir {
public:
    TTempDir()
    {
        // mkdtemp writes the real name over the six X's, so it needs this writable string; on
        // failure the path stays empty, which the tests assert against before they write.
        std::string Template = testing::TempDir() + "brimsel-logind-XXXXXX";
        FPath = mkdtemp(Template.data()) != nullptr ? Template : "";
    }
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;
    ~TTempDir()
    {
        // The overload taking an error code reports a failure without throwing, as a destructor
        // must not let an exception out.
        std::error_code Ignored;
        std::filesystem::remove_all(FPath, Ignored);
    }
    const std::string& Path() const { return FPath; }
    void Write(const std::string& Name, const std::string& Text) const
    {
        std::filesystem::create_directories(std::filesystem::path(FPath + "/" + Name).parent_path());
        // The unnamed stream is closed at the end of this statement, so the text is in the file
        // before the code under test opens it.
        std::ofstream(FPath + "/" + Name) << Text;
    }

private:
    std::string FPath;
};

struct TSessionCase {
    const char* Name;
    std::string Cgroup;
    std::string Record;  // sessions/2 and sessions/c1; none where empty
    std::optional<std::string> Type;  // none: no session found
    unsigned Uid;
};

// UidTooLarge: 99999999999 exceeds the 4294967295 a 32-bit unsigned holds, so from_chars gives an
// error. UidNotANumber: it reads 10 and stops at the x, short of the line's end. X11SessionUnderV1
// needs its second line, since the pids line is passed over; with only a pids line no id is found
// and the record is not read.
const TSessionCase SessionCases[] = {
    {"WaylandSession", "0::/user.slice/user-1000.slice/session-2.scope\n",
     "# This is private data. Do not parse.\nUID=1000\nUSER=ann\nACTIVE=1\nTYPE=wayland\nCLASS=user\n", "wayland",
     1000},
    {"X11SessionUnderV1", "12:pids:/user.slice\n1:name=systemd:/user.slice/user-1001.slice/session-c1.scope\n",
     "UID=1001\nTYPE=x11\n", "x11", 1001},
    {"PidsHierarchyIsNotSystemds", "12:pids:/user.slice/user-1000.slice/session-2.scope\n", "UID=1000\nTYPE=wayland\n",
     std::nullopt, 0},
    {"NoRecord", "0::/user.slice/user-1000.slice/session-2.scope\n", "", std::nullopt, 0},
    {"RecordWithoutUid", "0::/user.slice/user-1000.slice/session-2.scope\n", "TYPE=wayland\n", std::nullopt, 0},
    {"UidTooLarge", "0::/user.slice/user-1000.slice/session-2.scope\n", "UID=99999999999\nTYPE=wayland\n", std::nullopt,
     0},
    {"UidNotANumber", "0::/user.slice/user-1000.slice/session-2.scope\n", "UID=10x\nTYPE=wayland\n", std::nullopt, 0},
    {"OutsideAnySession", "0::/system.slice/cron.service\n", "UID=0\nTYPE=tty\n", std::nullopt, 0},
};

void PrintTo(const TSessionCase& Case, std::ostream* Out) { *Out << Case.Name; }

class SessionOfTest : public testing::TestWithParam<TSessionCase> {};

TEST_P(SessionOfTest, TypeAndUser)
{
    const TSessionCase& Case = GetParam();
    const TTempDir Dir;
    ASSERT_FALSE(Dir.Path().empty());
    Dir.Write("cgroup", Case.Cgroup);
    // With no record neither file is made, so SessionOf fails to open it rather than reading an
    // empty one.
    if (!Case.Record.empty()) {
        Dir.Write("sessions/2", Case.Record);
        Dir.Write("sessions/c1", Case.Record);
    }

    const std::optional<TLogindSession> Session = SessionOf(Dir.Path() + "/cgroup", Dir.Path() + "/sessions");

    ASSERT_EQ(Session.has_value(), Case.Type.has_value());
    if (Session) {
        EXPECT_EQ(Session->Type, *Case.Type);
        EXPECT_EQ(Session->Uid, Case.Uid);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SessionOfTest, testing::ValuesIn(SessionCases), testing::PrintToStringParamName());

TEST(SessionOf, NoCgroupFileIsNoSession) { EXPECT_FALSE(SessionOf("/nonexistent/cgroup", "/nonexistent")); }

struct TSocketCase {
    const char* Name;
    std::vector<std::string> Sockets;
    std::vector<std::string> Files;
    std::string Found;  // the name found; empty for none
};

// A name counts only where digits alone follow wayland-, so 0.lock and x drop out, and only where
// lstat shows a socket, which the plain file wayland-0 is not. Two matches give a count of 2 and
// an empty result.
const TSocketCase SocketCases[] = {
    {"OneSocketBesideItsLock", {"wayland-0"}, {"wayland-0.lock", "bus"}, "wayland-0"},
    {"OtherNumber", {"wayland-1"}, {"wayland-1.lock"}, "wayland-1"},
    {"TwoSocketsLeaveItToAGuess", {"wayland-0", "wayland-1"}, {}, ""},
    {"AFileIsNoSocket", {}, {"wayland-0"}, ""},
    {"OtherSocketsAreNotCompositors", {"bus", "wayland-x", "pulse"}, {}, ""},
    {"Empty", {}, {}, ""},
};

void PrintTo(const TSocketCase& Case, std::ostream* Out) { *Out << Case.Name; }

class CompositorSocketTest : public testing::TestWithParam<TSocketCase> {};

TEST_P(CompositorSocketTest, TheOneWaylandSocket)
{
    const TSocketCase& Case = GetParam();
    const TTempDir Dir;
    ASSERT_FALSE(Dir.Path().empty());
    std::vector<int> Listeners;
    for (const std::string& Name : Case.Sockets) {
        const int Fd = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(Fd, 0);
        Listeners.push_back(Fd);
        sockaddr_un Address{};
        Address.sun_family = AF_UNIX;
        const std::string Path = Dir.Path() + "/" + Name;
        // sun_path has a fixed size, and copy adds no terminating zero; a strictly shorter path
        // leaves room for the one the zeroed Address already holds.
        ASSERT_LT(Path.size(), sizeof(Address.sun_path));
        Path.copy(Address.sun_path, Path.size());
        // bind is what puts the socket's file in the directory; nothing needs to listen, as
        // CompositorSocketIn looks at the file's type and does not connect.
        ASSERT_EQ(bind(Fd, reinterpret_cast<const sockaddr*>(&Address), sizeof(Address)), 0) << Path;
    }
    for (const std::string& Name : Case.Files)
        Dir.Write(Name, "");

    const std::string Found = CompositorSocketIn(Dir.Path());

    EXPECT_EQ(Found, Case.Found.empty() ? "" : Dir.Path() + "/" + Case.Found);
    for (const int Fd : Listeners)
        close(Fd);
}

INSTANTIATE_TEST_SUITE_P(Table, CompositorSocketTest, testing::ValuesIn(SocketCases),
                         testing::PrintToStringParamName());

TEST(CompositorSocketIn, NoDirectoryIsNoSocket) { EXPECT_EQ(CompositorSocketIn("/nonexistent/run/user/1000"), ""); }

}  // namespace
