// Byte text from the C++ library (numbers, what() of an error) as the
// program's UTF-16 text: each byte taken as the code unit of the same value.
#pragma once

#include <string>
#include <string_view>

inline std::u16string AsciiToText(std::string_view S)
{
    std::u16string Text;
    for (const char C : S)
        Text += static_cast<char16_t>(static_cast<unsigned char>(C));
    return Text;
}
