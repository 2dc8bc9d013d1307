// Loading libsystemd's sd-bus: the table filled from the library as
// installed, and a file that is not there, or is there without sd-bus's
// symbols, refused with its name and dlerror's reason.
#include "mutter/sd_bus_library.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

TEST(LoadSdBusLibrary, FillsTheTableFromTheInstalledLibrary)
{
    TSdBusLibrary Library;
    TLibraryFailure Failure;
    ASSERT_TRUE(LoadSdBusLibrary(SdBusFile, Library, Failure)) << Failure.File << ": " << Failure.Reason;
    // A function of the table, called: the signature of a message that is
    // not there is none, as sd-bus documents.
    EXPECT_EQ(Library.MessageGetSignature(nullptr, 1), nullptr);
}

struct TRefusedCase {
    const char* Name;
    const char* File;
    const char* Reason;  // a part of dlerror's words
};

void PrintTo(const TRefusedCase& Case, std::ostream* Out) { *Out << Case.Name; }

class LoadSdBusRefusedTest : public testing::TestWithParam<TRefusedCase> {};

TEST_P(LoadSdBusRefusedTest, NamesTheFileAndWhy)
{
    const TRefusedCase& Case = GetParam();
    TSdBusLibrary Library;
    TLibraryFailure Failure;
    ASSERT_FALSE(LoadSdBusLibrary(Case.File, Library, Failure));
    EXPECT_EQ(Failure.File, Case.File);
    EXPECT_NE(Failure.Reason.find(Case.Reason), std::string::npos) << Failure.Reason;
}

INSTANTIATE_TEST_SUITE_P(
    Files, LoadSdBusRefusedTest,
    testing::Values(TRefusedCase{"Absent", "libbrimsel-absent.so.1", "cannot open shared object file"},
                    // The C library is there but has none of the symbols.
                    TRefusedCase{"WithoutItsFunctions", "libc.so.6", "undefined symbol: sd_bus_open_user"}),
    [](const testing::TestParamInfo<TRefusedCase>& Info) { return std::string(Info.param.Name); });

}  // namespace
