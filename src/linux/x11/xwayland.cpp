#include "x11/xwayland.h"

#include "ascii_text.h"
#include "fd_io.h"
#include "utf8.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>

#include <dirent.h>
#include <sys/socket.h>

namespace {

// The process names of X servers that are no Wayland compositor's.
constexpr std::string_view XServers[] = {"Xorg", "X", "Xvfb", "Xephyr", "Xnest", "Xvnc", "Xtigervnc"};

// More than a process's name or a thread's children take.
constexpr std::size_t FileLimit = std::size_t{64} * 1024;

std::string ProcessName(const std::string& ProcDir, const std::string& Pid)
{
    std::string Name;
    if (ReadFileUpTo(ProcDir + "/" + Pid + "/comm", FileLimit, Name) != 0)
        return "";
    if (const std::size_t End = Name.find('\n'); End != std::string::npos)
        Name.resize(End);
    return Name;
}

bool IsXwayland(const std::string& ProcDir, const std::string& Pid) { return ProcessName(ProcDir, Pid) == "Xwayland"; }

/// Whether a child of any thread of Pid is Xwayland: a compositor may start
/// it from a thread other than its first.
bool StartedXwayland(const std::string& ProcDir, const std::string& Pid)
{
    const std::string Tasks = ProcDir + "/" + Pid + "/task";
    DIR* Dir = opendir(Tasks.c_str());
    if (Dir == nullptr)
        return false;
    bool bFound = false;
    while (const dirent* Entry = readdir(Dir)) {
        if (Entry->d_name[0] == '.')
            continue;
        std::string Children;
        if (ReadFileUpTo(Tasks + "/" + Entry->d_name + "/children", FileLimit, Children) != 0)
            continue;
        // Process ids, each followed by a blank.
        for (std::size_t Start = 0; !bFound && Start < Children.size();) {
            const std::size_t End = std::min(Children.find(' ', Start), Children.size());
            if (End > Start)
                bFound = IsXwayland(ProcDir, Children.substr(Start, End - Start));
            Start = End + 1;
        }
        if (bFound)
            break;
    }
    closedir(Dir);
    return bFound;
}

}  // namespace

std::optional<TXWaylandServer> XWaylandServerOf(int Pid, unsigned Uid, const std::string& ProcDir)
{
    if (Pid <= 0)
        return std::nullopt;
    const std::string Id = std::to_string(Pid);
    std::string Name = ProcessName(ProcDir, Id);
    // An X server of its own starts no Xwayland: its children need no look,
    // which every run on such a display would pay for.
    if (Name.empty() || std::find(std::begin(XServers), std::end(XServers), Name) != std::end(XServers))
        return std::nullopt;
    if (Name != "Xwayland" && !StartedXwayland(ProcDir, Id))
        return std::nullopt;
    return TXWaylandServer{Pid, Uid, std::move(Name)};
}

EXWaylandDisplay::EXWaylandDisplay(const std::string& DisplayName, TXWaylandServer Server)
    : EKeyboardError(u"The X display " + Utf8ToText(DisplayName) + u" is XWayland (" + Utf8ToText(Server.Name) +
                     u", process " + AsciiToText(std::to_string(Server.Pid)) +
                     u"), whose Num Lock is a copy of its own that the Wayland compositor never sees: run Brimsel "
                     u"in the Wayland session, with its WAYLAND_DISPLAY and XDG_RUNTIME_DIR"),
      FServer(std::move(Server))
{
}

std::optional<TSocketPeer> SocketPeer(int Fd)
{
    ucred Peer{};
    socklen_t Length = sizeof(Peer);
    if (getsockopt(Fd, SOL_SOCKET, SO_PEERCRED, &Peer, &Length) != 0 || Length != sizeof(Peer) || Peer.pid <= 0)
        return std::nullopt;
    return TSocketPeer{Peer.pid, Peer.uid};
}

std::optional<TXWaylandServer> XWaylandBehind(const std::optional<TSocketPeer>& Peer)
{
    if (!Peer)
        return std::nullopt;
    return XWaylandServerOf(Peer->Pid, Peer->Uid, "/proc");
}
