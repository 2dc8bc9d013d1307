// The error raised when no keyboard can be reached, or the one reached
// cannot change a lock key at all.
#pragma once

#include "exceptions.h"

/// The keyboard the program was to switch could not be reached.
class EKeyboardError : public Exception {
public:
    using Exception::Exception;
    std::u16string_view ClassName() const override { return u"EKeyboardError"; }
};
