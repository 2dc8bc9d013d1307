// Text comparison that folds the ASCII letters and nothing else, so that the
// accepted words match in any letter case but no look-alike letter does.
#pragma once

#include <string_view>

/// 0 when both texts are equal once a-z are taken as A-Z; otherwise the sign
/// gives their order.
int CompareText(std::u16string_view S1, std::u16string_view S2);
