// Conversion between the program's UTF-16 text and the UTF-8 bytes that POSIX
// systems pass in arguments and environment variables and expect on output.
#pragma once

#include <string>
#include <string_view>

/// Decodes UTF-8. Anything that is not well-formed UTF-8 (a stray
/// continuation byte, a cut-off sequence, an overlong form, a surrogate, a
/// value above U+10FFFF) becomes U+FFFD, one per maximal ill-formed part, so
/// no byte sequence can pass for an ASCII letter it does not spell.
std::u16string Utf8ToText(std::string_view Bytes);

/// Encodes UTF-16 as UTF-8; a surrogate without its partner becomes U+FFFD.
std::string TextToUtf8(std::u16string_view Text);
