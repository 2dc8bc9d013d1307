// libxcb-xkb's header, for every file that makes XKB requests: it names a
// struct member `explicit`, which C++ reserves, so the name is changed while
// the header is read (nothing here uses that member).
#pragma once

#include <xcb/xcb.h>
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wkeyword-macro"
#endif
#define explicit explicit_  // NOLINT(cppcoreguidelines-macro-usage,bugprone-reserved-identifier)
#include <xcb/xkb.h>
#undef explicit
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
