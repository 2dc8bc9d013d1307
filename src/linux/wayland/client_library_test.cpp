// Loading libwayland-client: the table filled from the library as installed,
// and a file that is not there, or is there without the library's symbols,
// refused with its name and dlerror's reason.
#include "wayland/client_library.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

TEST(LoadWaylandClientLibrary, FillsTheTableFromTheInstalledLibrary)
{
    TWaylandClientLibrary Library;
    TLibraryFailure Failure;
    ASSERT_TRUE(LoadWaylandClientLibrary(WaylandClientFile, Library, Failure))
        << Failure.File << ": " << Failure.Reason;
    // The interfaces are the library's own data, as the protocol names them.
    EXPECT_STREQ(Library.RegistryInterface->name, "wl_registry");
    EXPECT_STREQ(Library.CallbackInterface->name, "wl_callback");
}

struct TRefusedCase {
    // cppcheck-suppress unusedStructMember ; read by the test's name, in INSTANTIATE_TEST_SUITE_P
    const char* Name;
    const char* File;
    const char* Reason;  // a part of dlerror's words
};

void PrintTo(const TRefusedCase& Case, std::ostream* Out) { *Out << Case.Name; }

class LoadWaylandClientRefusedTest : public testing::TestWithParam<TRefusedCase> {};

TEST_P(LoadWaylandClientRefusedTest, NamesTheFileAndWhy)
{
    const TRefusedCase& Case = GetParam();
    TWaylandClientLibrary Library;
    TLibraryFailure Failure;
    ASSERT_FALSE(LoadWaylandClientLibrary(Case.File, Library, Failure));
    EXPECT_EQ(Failure.File, Case.File);
    EXPECT_NE(Failure.Reason.find(Case.Reason), std::string::npos) << Failure.Reason;
}

INSTANTIATE_TEST_SUITE_P(
    Files, LoadWaylandClientRefusedTest,
    testing::Values(TRefusedCase{"Absent", "libbrimsel-absent.so.1", "cannot open shared object file"},
                    // The C library is there but has none of the symbols.
                    TRefusedCase{"WithoutItsFunctions", "libc.so.6", "undefined symbol: wl_display_connect_to_fd"}),
    testing::PrintToStringParamName());

}  // namespace
