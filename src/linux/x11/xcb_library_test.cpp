// Loading the X libraries: every table filled from the libraries as installed,
// and a library that is not there, or is there without the symbols the
// program takes from it, refused with the file's name and dlerror's reason.
#include "x11/xcb_library.h"

#include <gtest/gtest.h>

#include <xcb/xcbext.h>

#include <cstdlib>
#include <ostream>
#include <string>

namespace {

struct TLoadCase {
    const char* Name;
    TXcbLibraryFiles Files;
    bool bLoaded;
    std::string File;  // the library refused, where not loaded
    std::string Reason;  // a part of dlerror's words for it
};

void PrintTo(const TLoadCase& Case, std::ostream* Out) { *Out << Case.Name; }

class LoadXcbLibraryTest : public testing::TestWithParam<TLoadCase> {};

TEST_P(LoadXcbLibraryTest, LoadsEveryLibraryOrSaysWhichNotAndWhy)
{
    const TLoadCase& Case = GetParam();
    TXcbLibrary Library;
    TLibraryFailure Failure;
    ASSERT_EQ(LoadXcbLibrary(Case.Files, Library, Failure), Case.bLoaded) << Failure.File << ": " << Failure.Reason;
    EXPECT_EQ(Failure.File, Case.File);
    EXPECT_NE(Failure.Reason.find(Case.Reason), std::string::npos) << Failure.Reason;
    if (!Case.bLoaded)
        return;
    // The table reaches the library: libxcb's own parser reads a name.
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
}

const char* const Absent = "libbrimsel-absent.so.1";
constexpr TXcbLibraryFiles Installed;

TXcbLibraryFiles WithXau(const char* File)
{
    TXcbLibraryFiles Files;
    Files.Xau = File;
    return Files;
}
TXcbLibraryFiles WithXcb(const char* File)
{
    TXcbLibraryFiles Files;
    Files.Xcb = File;
    return Files;
}
TXcbLibraryFiles WithXcbXkb(const char* File)
{
    TXcbLibraryFiles Files;
    Files.XcbXkb = File;
    return Files;
}

INSTANTIATE_TEST_SUITE_P(
    Files, LoadXcbLibraryTest,
    testing::Values(TLoadCase{"Installed", Installed, true, "", ""},
                    TLoadCase{"NoXau", WithXau(Absent), false, Absent, "cannot open shared object file"},
                    TLoadCase{"NoXcb", WithXcb(Absent), false, Absent, "cannot open shared object file"},
                    TLoadCase{"NoXcbXkb", WithXcbXkb(Absent), false, Absent, "cannot open shared object file"},
                    // Another of the libraries in a library's place: loaded, but without its symbols.
                    TLoadCase{"XcbWithoutItsFunctions", WithXcb(Installed.Xau), false, Installed.Xau,
                              "undefined symbol: xcb_parse_display"},
                    TLoadCase{"XcbXkbWithoutItsId", WithXcbXkb(Installed.Xau), false, Installed.Xau,
                              "undefined symbol: xcb_xkb_id"}),
    testing::PrintToStringParamName());

}  // namespace
