// Prints the unit tests' command-line table, one row a line:
//
//   NAME OUTCOME HEX
//
// OUTCOME is on, off or usage; HEX is the raw command line as UTF-16 code
// units, four lowercase hex digits each, high byte first, as cases.txt's rows
// come out of check_unit_cases. A host tool for that check, never installed.
#include "command_line_cases.h"

#include <iostream>

namespace {

const char* OutcomeWord(TOutcome Outcome)
{
    switch (Outcome) {
    case On: return "on";
    case Off: return "off";
    case Usage: return "usage";
    }
    return "unknown";
}

}  // namespace

int main()
{
    static const char Digits[] = "0123456789abcdef";
    for (const TCommandLineCase& Case : CommandLineCases) {
        std::cout << Case.Name << ' ' << OutcomeWord(Case.Outcome) << ' ';
        for (const char16_t Unit : Case.CommandLine) {
            for (int Shift = 12; Shift >= 0; Shift -= 4)
                std::cout << Digits[(Unit >> Shift) & 15];
        }
        std::cout << '\n';
    }
    std::cout.flush();
    return std::cout ? 0 : 1;
}
