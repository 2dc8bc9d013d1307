// A stand-in X display for the end-to-end tests: it listens on TCP for one
// client, forwards its connection to a real server's local socket, and
// counts the bytes that come back from the server. After a given number of
// them it either cuts the connection (the server seems to vanish mid-run) or
// stops forwarding while keeping it open (the server seems to hang). With
// hide-xkb it forwards everything, but asks the server for an extension of
// another name wherever the client asks for XKEYBOARD, so the client meets a
// server without XKB. The lying modes forward everything but change one
// thing on the way, each as a server that lies would: the count of keycodes
// per modifier in GetModifierMapping's reply, of keysyms per keycode in
// GetKeyboardMapping's, or of screens in the setup, to COUNT, whatever the
// message holds; or, with not-a-keyboard, XkbLatchLockState's keyboard to the
// core pointer, which the server refuses with XKB's own error (a device id it
// does not have at all it refuses with XInput's).
//
//   x_proxy SERVER_SOCKET READY_FILE count|cut|stall|hide-xkb [BYTES]
//   x_proxy SERVER_SOCKET READY_FILE keycodes-per-modifier|keysyms-per-keycode|screens COUNT
//   x_proxy SERVER_SOCKET READY_FILE not-a-keyboard
//
// Once listening it writes the display's name (localhost:N, N from 900 on)
// to READY_FILE; when the client has gone it writes the number of bytes
// forwarded from the server to READY_FILE.bytes, and to READY_FILE.strokes
// how many XTest key presses the client sent and how many of them came in a
// read of their own, without the release that should follow them; and ends.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

/// What a lying mode changes on the way.
enum class TLie { liNone, liKeycodesPerModifier, liKeysymsPerKeycode, liScreens, liNotAKeyboard };

constexpr unsigned QueryExtensionOpcode = 98;
constexpr unsigned GetKeyboardMappingOpcode = 101;
constexpr unsigned GetModifierMappingOpcode = 119;
constexpr unsigned XkbLatchLockStateMinor = 5;
// The device id of the core pointer, which a server makes first.
constexpr unsigned CorePointer = 2;

[[noreturn]] void Fail(const char* What)
{
    std::fprintf(stderr, "x_proxy: %s: %s\n", What, std::strerror(errno));
    std::exit(2);
}

int Listen(int& Display)
{
    const int Fd = socket(AF_INET, SOCK_STREAM, 0);
    const int On = 1;
    if (Fd < 0 || setsockopt(Fd, SOL_SOCKET, SO_REUSEADDR, &On, sizeof On) != 0)
        Fail("socket");
    for (Display = 900; Display < 1000; ++Display) {
        sockaddr_in Address{};
        Address.sin_family = AF_INET;
        Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        Address.sin_port = htons(static_cast<std::uint16_t>(6000 + Display));
        if (bind(Fd, reinterpret_cast<const sockaddr*>(&Address), sizeof Address) == 0) {
            if (listen(Fd, 1) != 0)
                Fail("listen");
            return Fd;
        }
    }
    Fail("bind");
}

/// The client's requests as they pass: XTest's key presses and releases,
/// told by their shape (an extension's FakeInput, 36 bytes, of type KeyPress
/// or KeyRelease), and where a read ends between a press and its release;
/// each request's opcode, by its sequence number, for the replies; and, where
/// the lie says, XkbLatchLockState turned to a device that is no keyboard.
class TRequestWatch {
public:
    explicit TRequestWatch(TLie Lie) : FLie(Lie) {}

    /// Watches the bytes of one read from the client; Whole then holds the
    /// setup request and the requests that it completed, to be sent on.
    void Read(const char* Data, std::size_t Size)
    {
        Whole.clear();
        FPending.append(Data, Size);
        std::size_t At = 0;
        if (!FSetupSeen) {
            // The setup request: 12 bytes, then the authorization's name and data, each padded to four.
            if (FPending.size() < 12)
                return;
            const auto Pad = [](unsigned N) { return (N + 3U) & ~3U; };
            const unsigned NameLength = Byte(6) | Byte(7) << 8;
            const unsigned DataLength = Byte(8) | Byte(9) << 8;
            const std::size_t Setup = 12 + Pad(NameLength) + Pad(DataLength);
            if (FPending.size() < Setup)
                return;
            At = Setup;
            FSetupSeen = true;
        }
        while (FPending.size() - At >= 4) {
            const std::size_t Length = 4 * std::size_t(Byte(At + 2) | Byte(At + 3) << 8);
            if (Length == 0 || FPending.size() - At < Length)
                break;
            Opcodes.push_back(Byte(At));
            if (Byte(At) == QueryExtensionOpcode && Length >= 17 && FPending.compare(At + 8, 9, "XKEYBOARD") == 0)
                XkbQueries.insert(static_cast<unsigned>(Opcodes.size()));
            if (FLie == TLie::liNotAKeyboard && XkbMajor != 0 && Byte(At) == XkbMajor &&
                Byte(At + 1) == XkbLatchLockStateMinor) {
                FPending[At + 4] = static_cast<char>(CorePointer);
                FPending[At + 5] = 0;
            }
            if (Byte(At) >= 128 && Byte(At + 1) == 2 && Length == 36) {
                if (Byte(At + 4) == 2)
                    ++FOpenPresses, ++Presses;
                else if (Byte(At + 4) == 3 && FOpenPresses > 0)
                    --FOpenPresses;
            }
            At += Length;
        }
        Whole.assign(FPending, 0, At);
        FPending.erase(0, At);
        if (FOpenPresses > 0)
            ++SplitStrokes;
        FOpenPresses = 0;
    }

    /// The major opcode of the request whose reply has sequence number
    /// Sequence; 0 where no such request went by.
    unsigned OpcodeOf(unsigned Sequence) const
    {
        // A sequence number is the low 16 bits of the request's count from 1:
        // the latest request with them.
        std::size_t I = Sequence;
        if (I == 0 || I > Opcodes.size())
            return 0;
        while (I + 0x10000 <= Opcodes.size())
            I += 0x10000;
        return Opcodes[I - 1];
    }

    unsigned Presses = 0;
    unsigned SplitStrokes = 0;
    std::string Whole;
    std::vector<unsigned> Opcodes;  // each request's major opcode, the first request's first
    std::set<unsigned> XkbQueries;  // the sequence numbers of the QueryExtension requests for XKEYBOARD
    unsigned XkbMajor = 0;  // XKB's major opcode, once the server has told it

private:
    unsigned Byte(std::size_t At) const { return static_cast<unsigned char>(FPending[At]); }

    TLie FLie;
    std::string FPending;
    bool FSetupSeen = false;
    unsigned FOpenPresses = 0;
};

/// The server's messages as they pass, in a lying mode: forwarded only
/// whole, the setup's count of screens or a map reply's count changed to
/// Count where the lie says, and XKB's major opcode taken from its query's
/// reply for the request watch.
class TReplyWatch {
public:
    TReplyWatch(TLie Lie, unsigned Count, TRequestWatch& Requests) : FLie(Lie), FCount(Count), FRequests(Requests) {}

    /// The whole messages that the server's bytes Data complete, changed as
    /// the lie says.
    std::string Pass(const char* Data, std::size_t Size)
    {
        FPending.append(Data, Size);
        std::size_t At = 0;
        for (;;) {
            if (FPending.size() - At < 8)
                break;
            std::size_t Length = 32;
            if (!FSetupSeen) {
                Length = 8 + 4 * std::size_t(Byte(At + 6) | Byte(At + 7) << 8);
            } else if (Byte(At) == 1 || (Byte(At) & 0x7F) == 35) {
                std::uint32_t Units = 0;
                std::memcpy(&Units, FPending.data() + At + 4, sizeof Units);
                Length = 32 + 4 * std::size_t{Units};
            }
            if (FPending.size() - At < Length)
                break;
            if (!FSetupSeen) {
                FSetupSeen = true;
                // Byte 28 of a successful setup: the number of screens.
                if (FLie == TLie::liScreens && Byte(At) == 1 && Length >= 40)
                    FPending[At + 28] = static_cast<char>(FCount);
            } else if (Byte(At) == 1) {
                Reply(At);
            }
            At += Length;
        }
        std::string Whole = FPending.substr(0, At);
        FPending.erase(0, At);
        return Whole;
    }

private:
    unsigned Byte(std::size_t At) const { return static_cast<unsigned char>(FPending[At]); }

    /// The reply at At, changed where the lie says.
    void Reply(std::size_t At)
    {
        const unsigned Sequence = Byte(At + 2) | Byte(At + 3) << 8;
        const unsigned Opcode = FRequests.OpcodeOf(Sequence);
        // Byte 1 of both maps' replies is their count.
        if ((FLie == TLie::liKeycodesPerModifier && Opcode == GetModifierMappingOpcode) ||
            (FLie == TLie::liKeysymsPerKeycode && Opcode == GetKeyboardMappingOpcode))
            FPending[At + 1] = static_cast<char>(FCount);
        // QueryExtension's reply: present at byte 8, the major opcode at 9.
        if (Opcode == QueryExtensionOpcode && FRequests.XkbQueries.count(Sequence) != 0 && Byte(At + 8) != 0)
            FRequests.XkbMajor = Byte(At + 9);
    }

    TLie FLie;
    unsigned FCount;
    TRequestWatch& FRequests;
    std::string FPending;
    bool FSetupSeen = false;
};

/// Where the client asks for the extension XKEYBOARD, it asks for one of
/// another name, which the server does not have.
void HideXkb(char* Data, std::size_t Size)
{
    constexpr std::string_view Name = "XKEYBOARD";
    for (char* At = Data; Size >= Name.size() && At <= Data + Size - Name.size(); ++At) {
        if (std::string_view(At, Name.size()) == Name)
            At[0] = 'Y';
    }
}

/// Writes all of Bytes to Fd.
bool WriteAll(int Fd, const std::string& Bytes)
{
    for (std::size_t At = 0; At < Bytes.size();) {
        const ssize_t Count = write(Fd, Bytes.data() + At, Bytes.size() - At);
        if (Count < 0 && errno == EINTR)
            continue;
        if (Count <= 0)
            return false;
        At += static_cast<std::size_t>(Count);
    }
    return true;
}

int ConnectServer(const char* Path)
{
    const int Fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un Address{};
    Address.sun_family = AF_UNIX;
    std::strncpy(Address.sun_path, Path, sizeof Address.sun_path - 1);
    if (Fd < 0 || connect(Fd, reinterpret_cast<const sockaddr*>(&Address), sizeof Address) != 0)
        Fail("connect to the server");
    return Fd;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: x_proxy SERVER_SOCKET READY_FILE count|cut|stall|hide-xkb [BYTES]\n"
                     "       x_proxy SERVER_SOCKET READY_FILE keycodes-per-modifier|keysyms-per-keycode|screens COUNT\n"
                     "       x_proxy SERVER_SOCKET READY_FILE not-a-keyboard\n");
        return 2;
    }
    const std::string Mode = argv[3];
    const long Limit = argc > 4 ? std::atol(argv[4]) : -1;
    const bool bHidingXkb = Mode == "hide-xkb";
    TLie Lie = TLie::liNone;
    if (Mode == "keycodes-per-modifier")
        Lie = TLie::liKeycodesPerModifier;
    else if (Mode == "keysyms-per-keycode")
        Lie = TLie::liKeysymsPerKeycode;
    else if (Mode == "screens")
        Lie = TLie::liScreens;
    else if (Mode == "not-a-keyboard")
        Lie = TLie::liNotAKeyboard;
    const bool bCounting = Mode == "count" || bHidingXkb || Lie != TLie::liNone;
    if (!bCounting && Mode != "cut" && Mode != "stall")
        return 2;
    if (Lie != TLie::liNone && Lie != TLie::liNotAKeyboard && (Limit < 0 || Limit > 255))
        return 2;

    // A test that goes wrong must not leave the proxy behind.
    alarm(60);
    int Display = 0;
    const int Listener = Listen(Display);
    std::ofstream(std::string(argv[2]) + ".tmp") << "localhost:" << Display << "\n";
    std::rename((std::string(argv[2]) + ".tmp").c_str(), argv[2]);

    const int Client = accept(Listener, nullptr, nullptr);
    if (Client < 0)
        Fail("accept");
    close(Listener);
    const int Server = ConnectServer(argv[1]);

    long Forwarded = 0;
    bool bStalled = false;
    TRequestWatch Watch(Lie);
    TReplyWatch Replies(Lie, static_cast<unsigned>(Limit), Watch);
    char Buffer[4096];
    for (;;) {
        if (!bCounting && !bStalled && Forwarded >= Limit) {
            if (Mode == "cut")
                break;
            // From here on nothing goes either way; wait for the client to give up.
            bStalled = true;
        }
        pollfd Fds[2] = {{Client, POLLIN, 0}, {Server, static_cast<short>(bStalled ? 0 : POLLIN), 0}};
        if (poll(Fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            Fail("poll");
        }
        if ((Fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            const ssize_t Count = read(Client, Buffer, sizeof Buffer);
            if (Count <= 0)
                break;
            Watch.Read(Buffer, static_cast<std::size_t>(Count));
            if (bHidingXkb)
                HideXkb(Buffer, static_cast<std::size_t>(Count));
            if (Lie != TLie::liNone) {
                // Whole requests only, so that a request to change is changed whole.
                if (!WriteAll(Server, Watch.Whole))
                    break;
            } else if (!bStalled && write(Server, Buffer, static_cast<std::size_t>(Count)) != Count) {
                break;
            }
        }
        if ((Fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            // Never more than the limit at once, so a cut falls where asked.
            std::size_t Want = sizeof Buffer;
            if (!bCounting && static_cast<long>(Want) > Limit - Forwarded)
                Want = static_cast<std::size_t>(Limit - Forwarded);
            const ssize_t Count = read(Server, Buffer, Want);
            if (Count <= 0)
                break;
            if (Lie != TLie::liNone) {
                if (!WriteAll(Client, Replies.Pass(Buffer, static_cast<std::size_t>(Count))))
                    break;
            } else if (write(Client, Buffer, static_cast<std::size_t>(Count)) != Count) {
                break;
            }
            Forwarded += Count;
        }
    }
    close(Client);
    close(Server);
    std::ofstream(std::string(argv[2]) + ".bytes") << Forwarded << "\n";
    std::ofstream(std::string(argv[2]) + ".strokes") << Watch.Presses << " " << Watch.SplitStrokes << "\n";
    return 0;
}
