// Command-line splitting by the program's own rules, not the C runtime's:
// backslashes are ordinary characters and an empty quoted argument never
// counts.
#include "command_line.h"

namespace {

constexpr char16_t Quote = u'"';

bool IsBlank(char16_t C) { return C >= 1 && C <= 32; }

// Moves P past the blanks, and the pairs of quotes that count as blanks, that
// stand before the next item.
void SkipGap(std::u16string_view CommandLine, std::size_t& P)
{
    const std::size_t End = CommandLine.size();
    for (;;) {
        while (P < End && IsBlank(CommandLine[P]))
            ++P;
        if (P + 1 < End && CommandLine[P] == Quote && CommandLine[P + 1] == Quote)
            P += 2;
        else
            return;
    }
}

// Reads the item that starts at P, its quotes dropped, and moves P past it.
std::u16string ReadItem(std::u16string_view CommandLine, std::size_t& P)
{
    const std::size_t End = CommandLine.size();
    std::u16string Item;
    while (P < End && !IsBlank(CommandLine[P])) {
        if (CommandLine[P] == Quote) {
            ++P;
            while (P < End && CommandLine[P] != Quote)
                Item += CommandLine[P++];
            if (P < End)
                ++P;
        } else {
            Item += CommandLine[P++];
        }
    }
    return Item;
}

}  // namespace

TParams SplitCommandLine(std::u16string_view CommandLine)
{
    // A NUL ends the line, as it ends the string the system hands over.
    const std::size_t Nul = CommandLine.find(u'\0');
    if (Nul != std::u16string_view::npos)
        CommandLine = CommandLine.substr(0, Nul);

    TParams Params;
    std::size_t P = 0;
    for (;;) {
        SkipGap(CommandLine, P);
        std::u16string Item = ReadItem(CommandLine, P);
        if (Item.empty())
            break;
        Params.push_back(std::move(Item));
    }
    return Params;
}

int ParamCount(const TParams& Params) { return Params.empty() ? 0 : static_cast<int>(Params.size()) - 1; }

std::u16string ParamStr(const TParams& Params, int Index)
{
    if (Index < 0 || static_cast<std::size_t>(Index) >= Params.size())
        return {};
    return Params[static_cast<std::size_t>(Index)];
}
