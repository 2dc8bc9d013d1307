#include "system_error.h"

#include "utf8.h"

#include <cstring>

std::u16string SystemErrorText(int Error) { return Utf8ToText(std::strerror(Error)); }
