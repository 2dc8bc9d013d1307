// The program's command line: the items it is split into and the access to
// them by number, as the front end reads them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

/// The command-line items; item 0 is the program name.
using TParams = std::vector<std::u16string>;

/// Splits a raw command line: items are separated by runs of code units 1 to
/// 32; a double quote opens a run that takes everything up to the next double
/// quote (both dropped); a pair of quotes where an item would begin counts as
/// a blank. There is no escape character. Splitting stops at the first empty
/// item.
TParams SplitCommandLine(std::u16string_view CommandLine);

/// The number of arguments after the program name.
int ParamCount(const TParams& Params);

/// Item Index, or an empty text when there is no such item.
std::u16string ParamStr(const TParams& Params, int Index);
