#include "logind_session.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <string_view>
#include <system_error>

#include <dirent.h>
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
    std::ifstream Cgroup(CgroupFile);
    std::string Line;
    std::string Id;
    while (Id.empty() && std::getline(Cgroup, Line)) {
        // Under cgroup v1 only systemd's own hierarchy holds the session.
        if (Line.starts_with("0::") || Line.find(":name=systemd:") != std::string::npos)
            Id = SessionIdInCgroupLine(Line);
    }
    if (Id.empty())
        return std::nullopt;
    std::ifstream Record(SessionsDir + "/" + Id);
    if (!Record)
        return std::nullopt;
    TLogindSession Session;
    Session.Id = Id;
    bool bUid = false;
    while (std::getline(Record, Line)) {
        if (Line.starts_with("TYPE="))
            Session.Type = Line.substr(5);
        else if (Line.starts_with("UID=")) {
            const char* const End = Line.data() + Line.size();
            const std::from_chars_result Read = std::from_chars(Line.data() + 4, End, Session.Uid);
            bUid = Read.ec == std::errc() && Read.ptr == End && Line.size() > 4;
        }
    }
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
