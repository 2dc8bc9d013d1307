#include "command_line_posix.h"

#include "utf8.h"

TParams ParamsFromArgv(int Argc, const char* const* Argv)
{
    TParams Params;
    // Item 0 is always there, so that the arguments keep their numbers even
    // when a caller passed no program name.
    Params.push_back(Argc > 0 && Argv[0] != nullptr ? Utf8ToText(Argv[0]) : std::u16string());
    for (int I = 1; I < Argc; ++I) {
        if (Argv[I] != nullptr && Argv[I][0] != '\0')
            Params.push_back(Utf8ToText(Argv[I]));
    }
    return Params;
}
