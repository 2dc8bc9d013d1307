// The arguments as the shell gives them: empty ones do not count, and bytes
// that are not UTF-8 cannot spell an accepted word.
#include "command_line_posix.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct TCase {
    const char* Name;
    std::vector<const char*> Argv;
    TParams Params;
};

const TCase Cases[] = {
    {"OneArgument", {"Brimsel", "ON"}, {u"Brimsel", u"ON"}},
    {"EmptyBefore", {"Brimsel", "", "ON"}, {u"Brimsel", u"ON"}},
    {"EmptyAfter", {"Brimsel", "on", ""}, {u"Brimsel", u"on"}},
    {"OnlyEmpty", {"Brimsel", "", ""}, {u"Brimsel"}},
    {"BlanksAreKept", {"Brimsel", "ON ", " ON"}, {u"Brimsel", u"ON ", u" ON"}},
    {"QuotesAndBackslashesAreOrdinary", {"/usr/bin/Brimsel", "\"ON\"", "\\"}, {u"/usr/bin/Brimsel", u"\"ON\"", u"\\"}},
    {"EmptyProgramNameKeepsItsPlace", {"", "OFF"}, {u"", u"OFF"}},
    {"NoProgramName", {}, {u""}},
    {"OverlongLetterIsNoLetter", {"Brimsel", "\xC1\x8FN"}, {u"Brimsel", u"\uFFFD\uFFFDN"}},
    {"Utf8Argument", {"Brimsel", "\xC3\x98N"}, {u"Brimsel", u"\u00D8N"}},
};

void PrintTo(const TCase& Case, std::ostream* Out) { *Out << Case.Name; }

class ParamsFromArgvTest : public testing::TestWithParam<TCase> {};

TEST_P(ParamsFromArgvTest, Items)
{
    const TCase& Case = GetParam();
    std::vector<const char*> Argv = Case.Argv;
    Argv.push_back(nullptr);
    EXPECT_EQ(ParamsFromArgv(static_cast<int>(Case.Argv.size()), Argv.data()), Case.Params);
}

INSTANTIATE_TEST_SUITE_P(Table, ParamsFromArgvTest, testing::ValuesIn(Cases), testing::PrintToStringParamName());

}  // namespace
