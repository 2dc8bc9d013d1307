#include "utf8.h"

namespace {

constexpr char32_t Replacement = 0xFFFD;

bool IsContinuation(unsigned char B) { return (B & 0xC0) == 0x80; }

// What a lead byte above 0x7F starts: the length of the sequence (0 for a byte
// that starts none), the value bits the lead carries, and the range the second
// byte must lie in; the narrowed ranges shut out overlong forms, surrogates and
// values above U+10FFFF.
struct TSequence {
    std::size_t Length = 0;
    char32_t Bits = 0;
    unsigned char Low = 0x80;
    unsigned char High = 0xBF;
};

TSequence SequenceOf(unsigned char Lead)
{
    TSequence Sequence;
    if (Lead >= 0xC2 && Lead <= 0xDF) {
        Sequence.Length = 2;
        Sequence.Bits = Lead & 0x1F;
    } else if (Lead >= 0xE0 && Lead <= 0xEF) {
        Sequence.Length = 3;
        Sequence.Bits = Lead & 0x0F;
        if (Lead == 0xE0)
            Sequence.Low = 0xA0;
        else if (Lead == 0xED)
            Sequence.High = 0x9F;
    } else if (Lead >= 0xF0 && Lead <= 0xF4) {
        Sequence.Length = 4;
        Sequence.Bits = Lead & 0x07;
        if (Lead == 0xF0)
            Sequence.Low = 0x90;
        else if (Lead == 0xF4)
            Sequence.High = 0x8F;
    }
    return Sequence;
}

void AppendCodePoint(std::u16string& Text, char32_t C)
{
    if (C < 0x10000) {
        Text += static_cast<char16_t>(C);
        return;
    }
    C -= 0x10000;
    Text += static_cast<char16_t>(0xD800 + (C >> 10));
    Text += static_cast<char16_t>(0xDC00 + (C & 0x3FF));
}

void AppendUtf8(std::string& Bytes, char32_t C)
{
    if (C < 0x80) {
        Bytes += static_cast<char>(C);
    } else if (C < 0x800) {
        Bytes += static_cast<char>(0xC0 | (C >> 6));
        Bytes += static_cast<char>(0x80 | (C & 0x3F));
    } else if (C < 0x10000) {
        Bytes += static_cast<char>(0xE0 | (C >> 12));
        Bytes += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
        Bytes += static_cast<char>(0x80 | (C & 0x3F));
    } else {
        Bytes += static_cast<char>(0xF0 | (C >> 18));
        Bytes += static_cast<char>(0x80 | ((C >> 12) & 0x3F));
        Bytes += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
        Bytes += static_cast<char>(0x80 | (C & 0x3F));
    }
}

}  // namespace

std::u16string Utf8ToText(std::string_view Bytes)
{
    std::u16string Text;
    std::size_t P = 0;
    while (P < Bytes.size()) {
        const auto Lead = static_cast<unsigned char>(Bytes[P]);
        if (Lead < 0x80) {
            Text += static_cast<char16_t>(Lead);
            ++P;
            continue;
        }
        const TSequence Sequence = SequenceOf(Lead);
        if (Sequence.Length == 0) {
            Text += static_cast<char16_t>(Replacement);
            ++P;
            continue;
        }
        char32_t C = Sequence.Bits;
        std::size_t Taken = 1;
        bool Complete = true;
        for (; Taken < Sequence.Length; ++Taken) {
            if (P + Taken >= Bytes.size()) {
                Complete = false;
                break;
            }
            const auto B = static_cast<unsigned char>(Bytes[P + Taken]);
            const bool InRange = Taken == 1 ? B >= Sequence.Low && B <= Sequence.High : IsContinuation(B);
            if (!InRange) {
                Complete = false;
                break;
            }
            C = (C << 6) | (B & 0x3F);
        }
        AppendCodePoint(Text, Complete ? C : Replacement);
        P += Taken;
    }
    return Text;
}

std::string TextToUtf8(std::u16string_view Text)
{
    std::string Bytes;
    for (std::size_t P = 0; P < Text.size(); ++P) {
        const char16_t U = Text[P];
        if (U >= 0xD800 && U <= 0xDBFF && P + 1 < Text.size() && Text[P + 1] >= 0xDC00 && Text[P + 1] <= 0xDFFF) {
            const char32_t C = 0x10000 + ((static_cast<char32_t>(U) - 0xD800) << 10) + (Text[P + 1] - 0xDC00);
            AppendUtf8(Bytes, C);
            ++P;
        } else if (U >= 0xD800 && U <= 0xDFFF) {
            AppendUtf8(Bytes, Replacement);
        } else {
            AppendUtf8(Bytes, U);
        }
    }
    return Bytes;
}
