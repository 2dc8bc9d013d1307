// The system's own words for an errno value, as the program's messages quote
// them.
#pragma once

#include <string>

/// strerror's text for Error, as UTF-16.
std::u16string SystemErrorText(int Error);
