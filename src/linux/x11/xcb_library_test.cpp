// Loading the X libraries: the table filled from the libraries as installed,
// through libxcb-xkb's file and the libraries it needs, and a file that is not
// there, or is there without the symbols the program takes from the three,
// refused with the file's name and dlerror's reason.
#include "x11/xcb_library.h"

#include <gtest/gtest.h>

#include <xcb/xcbext.h>

#include <cstdlib>
#include <ostream>
#include <string>

namespace {

struct TLoadCase {
    const char* Name;
    const char* File;  // loaded in libxcb-xkb's place
    bool bLoaded;
    std::string Refused;  // the file refused, where not loaded
    std::string Reason;  // a part of dlerror's words for it
};

void PrintTo(const TLoadCase& Case, std::ostream* Out) { *Out << Case.Name; }

class LoadXcbLibraryTest : public testing::TestWithParam<TLoadCase> {};

TEST_P(LoadXcbLibraryTest, LoadsEveryLibraryOrSaysWhichNotAndWhy)
{
    const TLoadCase& Case = GetParam();
    TXcbLibrary Library;
    TLibraryFailure Failure;
    ASSERT_EQ(LoadXcbLibrary(Case.File, Library, Failure), Case.bLoaded) << Failure.File << ": " << Failure.Reason;
    EXPECT_EQ(Failure.File, Case.Refused);
    EXPECT_NE(Failure.Reason.find(Case.Reason), std::string::npos) << Failure.Reason;
    if (!Case.bLoaded)
        return;
    // The table reaches each library: libxcb's own parser reads a name,
    // libXau's names the authority file where XAUTHORITY does.
    char* Host = nullptr;
    int Display = 0;
    int Screen = 0;
    ASSERT_NE(Library.ParseDisplay("unix:3.1", &Host, &Display, &Screen), 0);
    EXPECT_EQ(std::string(Host), "unix");
    EXPECT_EQ(Display, 3);
    EXPECT_EQ(Screen, 1);
    // NOLINTNEXTLINE(cppcoreguidelines-no-malloc,cppcoreguidelines-owning-memory): libxcb's allocation
    std::free(Host);
    // libxcb-xkb's id is the extension's own data (its name is in xcbext.h).
    EXPECT_STREQ(Library.XkbId->name, "XKEYBOARD");
    const char* const Before = std::getenv("XAUTHORITY");
    const std::string Kept = Before != nullptr ? Before : "";
    ASSERT_EQ(setenv("XAUTHORITY", "/brimsel-test/authority", 1), 0);
    const char* const Named = Library.AuthFileName();
    EXPECT_STREQ(Named, "/brimsel-test/authority");
    if (Before != nullptr)
        setenv("XAUTHORITY", Kept.c_str(), 1);
    else
        unsetenv("XAUTHORITY");
}

const char* const Absent = "libbrimsel-absent.so.1";
// The other two libraries, each loaded in libxcb-xkb's place with what it
// needs: libxcb brings libXau, libXau neither of the others.
const char* const Xcb = "libxcb.so.1";
const char* const Xau = "libXau.so.6";

INSTANTIATE_TEST_SUITE_P(Files, LoadXcbLibraryTest,
                         testing::Values(TLoadCase{"Installed", XcbLibraryFile, true, "", ""},
                                         TLoadCase{"NoXcbXkb", Absent, false, Absent, "cannot open shared object file"},
                                         // Loaded, but without libxcb-xkb's symbols, or without libxcb's either.
                                         TLoadCase{"XcbWithoutXkb", Xcb, false, Xcb, "undefined symbol: xcb_xkb_id"},
                                         TLoadCase{"XauWithoutXcb", Xau, false, Xau,
                                                   "undefined symbol: xcb_parse_display"}),
                         testing::PrintToStringParamName());

}  // namespace
