// The table of command lines that the unit tests run end to end and that seeds
// the fuzz target's corpus: each row a raw command line, its arguments and
// what the program does with it.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

/// What a command line makes the program do.
enum TOutcome { Usage, On, Off };

/// The usage text as the test devices encode it.
inline const std::string UsageBytes = "\r\nSkriv : Brimsel <ON/OFF>\r\n\r\nEks : Brimsel ON\r\n\r\n";

/// A raw command line, the arguments it splits into and what the program does with it.
struct TCommandLineCase {
    const char* Name;
    std::u16string_view CommandLine;
    std::vector<std::u16string> Arguments;  // the items after the program name
    TOutcome Outcome;
};

/// Names the row in test listings instead of dumping its bytes.
inline void PrintTo(const TCommandLineCase& Case, std::ostream* Out) { *Out << Case.Name; }

inline const TCommandLineCase CommandLineCases[] = {
    {"UpperOn", u"Brimsel ON", {u"ON"}, On},
    {"LowerOn", u"Brimsel on", {u"on"}, On},
    {"CapitalisedOn", u"Brimsel On", {u"On"}, On},
    {"InvertedOn", u"Brimsel oN", {u"oN"}, On},
    {"UpperOff", u"Brimsel OFF", {u"OFF"}, Off},
    {"LowerOff", u"Brimsel off", {u"off"}, Off},
    {"CapitalisedOff", u"Brimsel Off", {u"Off"}, Off},
    {"MixedOff", u"Brimsel oFf", {u"oFf"}, Off},
    {"EmptyQuotesBefore", u"Brimsel \"\" ON", {u"ON"}, On},
    {"EmptyQuotesAfter", u"Brimsel ON \"\"", {u"ON"}, On},
    {"EmptyQuotesTouchingBefore", u"Brimsel \"\"ON", {u"ON"}, On},
    {"EmptyQuotesTouchingAfter", u"Brimsel ON\"\"", {u"ON"}, On},
    {"TwoEmptyPairsThenQuotedOn", u"Brimsel \"\"\"\"\"ON\"", {u"ON"}, On},
    {"WhollyQuoted", u"Brimsel \"ON\"", {u"ON"}, On},
    {"OnlyNQuoted", u"Brimsel O\"N\"", {u"ON"}, On},
    {"EmptyQuotesInside", u"Brimsel O\"\"N", {u"ON"}, On},
    {"TrailingTab", u"Brimsel ON\t", {u"ON"}, On},
    {"TabSeparated", u"Brimsel\tOFF", {u"OFF"}, Off},
    {"ControlCharactersSeparate", u"Brimsel\x01ON\x1f", {u"ON"}, On},
    {"QuotedProgramNameWithBlank", u"\"C:\\Program Files\\Brimsel.exe\" on", {u"on"}, On},
    {"LoneQuoteAtEndEndsTheItems", u"Brimsel ON \"", {u"ON"}, On},
    {"QuotedOnWithTrailingBlank", u"Brimsel \"ON \"", {u"ON "}, Usage},
    {"QuotedBlankInside", u"Brimsel \"O N\"", {u"O N"}, Usage},
    {"TwoArguments", u"Brimsel ON OFF", {u"ON", u"OFF"}, Usage},
    {"NoArgument", u"Brimsel", {}, Usage},
    {"OnlyBlanks", u"Brimsel   \t ", {}, Usage},
    {"OnlyEmptyQuotes", u"Brimsel \"\" \"\"", {}, Usage},
    {"LoneQuote", u"Brimsel \"", {}, Usage},
    {"EmptyCommandLine", u"", {}, Usage},
    {"OtherWord", u"Brimsel yes", {u"yes"}, Usage},
    {"DelBelongsToItem", u"Brimsel ON\x7f", {u"ON\x7f"}, Usage},
    {"DelInside", u"Brimsel O\x7fN", {u"O\x7fN"}, Usage},
    {"NoBreakSpaceBelongsToItem", u"Brimsel ON\u00a0", {u"ON\u00a0"}, Usage},
    {"BackslashIsOrdinary", u"Brimsel \\ON", {u"\\ON"}, Usage},
    {"BackslashDoesNotEscapeQuote", u"Brimsel \\\"ON\\\"", {u"\\ON\\"}, Usage},
    {"BackslashBeforeClosingQuote", u"Brimsel \"ON\\\" OFF", {u"ON\\", u"OFF"}, Usage},
    {"GreekOmicron", u"Brimsel \u039fN", {u"\u039fN"}, Usage},
    {"GreekNu", u"Brimsel O\u039d", {u"O\u039d"}, Usage},
    {"CyrillicO", u"Brimsel \u041eFF", {u"\u041eFF"}, Usage},
    {"FullwidthOn", u"Brimsel \uff2f\uff2e", {u"\uff2f\uff2e"}, Usage},
    {"DotlessIWord", u"Brimsel \u0131N", {u"\u0131N"}, Usage},
    {"NulEndsTheLine", std::u16string_view(u"Brimsel ON\0 OFF", 15), {u"ON"}, On},
};
