#include "compare_text.h"

#include <algorithm>

namespace {

char16_t FoldAscii(char16_t C) { return (C >= u'a' && C <= u'z') ? static_cast<char16_t>(C - 32) : C; }

}  // namespace

int CompareText(std::u16string_view S1, std::u16string_view S2)
{
    const std::size_t Common = std::min(S1.size(), S2.size());
    for (std::size_t I = 0; I < Common; ++I) {
        const int Diff = static_cast<int>(FoldAscii(S1[I])) - static_cast<int>(FoldAscii(S2[I]));
        if (Diff != 0)
            return Diff;
    }
    if (S1.size() == S2.size())
        return 0;
    return S1.size() < S2.size() ? -1 : 1;
}
