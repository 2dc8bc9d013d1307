#include "sway_ipc.h"

#include "keyboard_error.h"
#include "utf8.h"

#include <cstdint>
#include <cstring>
#include <string_view>

namespace {

// A message is the magic, the payload's length and the message's type, both
// 32 bits in the machine's own byte order, then the payload.
constexpr std::string_view Magic = "i3-ipc";
constexpr std::size_t HeaderSize = Magic.size() + 8;
constexpr std::uint32_t RunCommand = 0;
// Far above any answer to one command; a longer length is a broken stream.
constexpr std::uint32_t LongestAnswer = 65536;

std::string Header(std::uint32_t Length, std::uint32_t Type)
{
    std::string Bytes(Magic);
    Bytes.append(reinterpret_cast<const char*>(&Length), sizeof Length);  // NOLINT(*-reinterpret-cast)
    Bytes.append(reinterpret_cast<const char*>(&Type), sizeof Type);  // NOLINT(*-reinterpret-cast)
    return Bytes;
}

std::uint32_t Word(const std::string& Bytes, std::size_t Offset)
{
    std::uint32_t Value = 0;
    std::memcpy(&Value, Bytes.data() + Offset, sizeof Value);
    return Value;
}

std::string WithoutBlanks(const std::string& Text)
{
    std::string Result;
    for (const char C : Text) {
        if (C != ' ' && C != '\t' && C != '\n' && C != '\r')
            Result += C;
    }
    return Result;
}

// The answer is a JSON list with one object per command; sway writes
// "success" in each, and "error" with the reason where it failed.
std::string Refusal(const std::string& Answer)
{
    const std::string Compact = WithoutBlanks(Answer);
    if (Compact.find("\"success\":true") != std::string::npos && Compact.find("\"success\":false") == std::string::npos)
        return "";
    // The reason as sway wrote it, blanks and escapes kept.
    constexpr std::string_view ErrorKey = "\"error\"";
    std::size_t From = Answer.find(ErrorKey);
    if (From == std::string::npos)
        return Answer.empty() ? "an empty answer" : Answer;
    From = Answer.find('"', Answer.find(':', From + ErrorKey.size()));
    if (From == std::string::npos)
        return Answer;
    std::size_t End = ++From;
    while (End < Answer.size() && Answer[End] != '"')
        End += Answer[End] == '\\' ? 2 : 1;
    return Answer.substr(From, End - From);
}

[[noreturn]] void Fail(const std::string& Path, const std::u16string& What)
{
    throw EKeyboardError(u"sway at " + Utf8ToText(Path) + u" (SWAYSOCK) " + What);
}

std::u16string Reason(int Error) { return Utf8ToText(std::strerror(Error)); }

}  // namespace

void RunSwayCommand(TSocketCalls& Calls, const std::string& Path, const std::string& Command,
                    std::chrono::milliseconds Timeout)
{
    int Fd = -1;
    if (const int Error = Calls.Connect(Path, Fd); Error != 0)
        Fail(Path, u"cannot be reached: " + Reason(Error));
    std::string Answer;
    int Error = Calls.Send(Fd, Header(static_cast<std::uint32_t>(Command.size()), RunCommand) + Command);
    std::string Head;
    if (Error == 0)
        Error = Calls.Receive(Fd, HeaderSize, Timeout, Head);
    if (Error == 0 && (Head.compare(0, Magic.size(), Magic) != 0 || Word(Head, Magic.size() + 4) != RunCommand ||
                       Word(Head, Magic.size()) > LongestAnswer))
        Error = EPROTO;
    if (Error == 0)
        Error = Calls.Receive(Fd, Word(Head, Magic.size()), Timeout, Answer);
    Calls.Close(Fd);
    if (Error != 0)
        Fail(Path, u"did not answer \"" + Utf8ToText(Command) + u"\": " + Reason(Error));
    if (const std::string Why = Refusal(Answer); !Why.empty())
        Fail(Path, u"refused \"" + Utf8ToText(Command) + u"\": " + Utf8ToText(Why));
}
