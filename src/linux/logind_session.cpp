#include "logind_session.h"

#include "fd_io.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

constexpr std::string_view SessionPrefix = "session-";
constexpr std::string_view ScopeSuffix = ".scope";

bool IsDigits(std::string_view Text)
{
    return !Text.empty() && std::ranges::all_of(Text, [](char C) { return C >= '0' && C <= '9'; });
}

// logind names its sessions with letters and digits alone ("2", "c1"); a
// name with anything else cannot be one, and must not name a file
// elsewhere under the sessions directory.
bool IsSessionId(std::string_view Id)
{
    return !Id.empty() && std::ranges::all_of(Id, [](char C) {
        return (C >= '0' && C <= '9') || (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z');
    });
}

/// The text of the small file at Path, read through a descriptor of the
/// program's own (a C++ stream would link the library's locales into the
/// program, and their set-up into every start); none where it cannot be
/// opened or read, or holds more than a record of logind's can.
std::optional<std::string> SmallFileText(const std::string& Path)
{
    constexpr std::size_t MaxBytes = std::size_t{64} * 1024;
    const TFd File(AboveStandardStreams(open(Path.c_str(), O_RDONLY | O_CLOEXEC)));
    if (!File)
        return std::nullopt;
    std::string Text;
    char Buffer[4096];
    for (;;) {
        std::size_t Got = 0;
        if (ReadSome(File.Get(), Buffer, sizeof(Buffer), Got) != 0 || Text.size() + Got > MaxBytes)
            return std::nullopt;
        if (Got == 0)
            return Text;
        Text.append(Buffer, Got);
    }
}

/// Each line of Text in turn to Take, without its line end, until Take says
/// it has what it wants.
template <class TTake> void ForEachLine(std::string_view Text, TTake Take)
{
    while (!Text.empty()) {
        const std::size_t End = Text.find('\n');
        if (!Take(Text.substr(0, End)) || End == std::string_view::npos)
            return;
        Text.remove_prefix(End + 1);
    }
}

}  // namespace

std::string SessionIdInCgroupLine(const std::string& Line)
{
    // "0::/user.slice/user-1000.slice/session-2.scope" (cgroup v2), or the
    // name=systemd hierarchy's line under v1; a unit below the scope (a
    // process moved into a sub-group of it) still belongs to the session.
    const std::size_t Path = Line.find(":/");
    if (Path == std::string::npos)
        return "";
    std::string_view Rest(Line);
    Rest.remove_prefix(Path + 1);
    while (!Rest.empty()) {
        Rest.remove_prefix(1);  // the '/'
        const std::size_t End = Rest.find('/');
        const std::string_view Unit = Rest.substr(0, End);
        if (Unit.starts_with(SessionPrefix) && Unit.ends_with(ScopeSuffix)) {
            const std::string_view Id =
                Unit.substr(SessionPrefix.size(), Unit.size() - SessionPrefix.size() - ScopeSuffix.size());
            return IsSessionId(Id) ? std::string(Id) : "";
        }
        if (End == std::string_view::npos)
            break;
        Rest.remove_prefix(End);
    }
    return "";
}

std::optional<TLogindSession> SessionOf(const std::string& CgroupFile, const std::string& SessionsDir)
{
    std::string Id;
    if (const std::optional<std::string> Cgroup = SmallFileText(CgroupFile)) {
        ForEachLine(*Cgroup, [&](std::string_view Line) {
            // Under cgroup v1 only systemd's own hierarchy holds the session.
            if (Line.starts_with("0::") || Line.find(":name=systemd:") != std::string_view::npos)
                Id = SessionIdInCgroupLine(std::string(Line));
            return Id.empty();
        });
    }
    if (Id.empty())
        return std::nullopt;
    const std::optional<std::string> Record = SmallFileText(SessionsDir + "/" + Id);
    if (!Record)
        return std::nullopt;
    TLogindSession Session;
    Session.Id = Id;
    bool bUid = false;
    ForEachLine(*Record, [&](std::string_view Line) {
        if (Line.starts_with("TYPE="))
            Session.Type = std::string(Line.substr(5));
        else if (Line.starts_with("UID=")) {
            const char* const End = Line.data() + Line.size();
            const std::from_chars_result Read = std::from_chars(Line.data() + 4, End, Session.Uid);
            bUid = Read.ec == std::errc() && Read.ptr == End && Line.size() > 4;
        }
        return true;
    });
    if (!bUid)
        return std::nullopt;
    return Session;
}

std::string CompositorSocketIn(const std::string& RuntimeDir)
{
    DIR* Dir = opendir(RuntimeDir.c_str());
    if (Dir == nullptr)
        return "";
    std::string Found;
    int Count = 0;
    while (const dirent* Entry = readdir(Dir)) {
        const std::string_view Name(Entry->d_name);
        if (!Name.starts_with("wayland-") || !IsDigits(Name.substr(8)))
            continue;
        const std::string Path = RuntimeDir + "/" + std::string(Name);
        struct stat Status {};
        if (lstat(Path.c_str(), &Status) != 0 || !S_ISSOCK(Status.st_mode))
            continue;
        Found = Path;
        ++Count;
    }
    closedir(Dir);
    return Count == 1 ? Found : "";
}
