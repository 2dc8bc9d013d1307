// Loading a shared library with dlopen into a table of its functions, for the
// libraries a run needs only on one of its ways (the X libraries, and those of
// the desktops' own ways): linked, each would be loaded at every start-up,
// the usage text included.
#pragma once

#include <cstddef>
#include <span>
#include <string>

/// One symbol of a library: its name, and where in the table its address is
/// kept.
struct TLibrarySymbol {
    const char* Name;
    std::size_t Offset;
};

/// A library that could not be loaded: its file, and dlerror's words.
struct TLibraryFailure {
    std::string File;
    std::string Reason;
};

/// Opens File RTLD_LAZY | RTLD_LOCAL and keeps the address of each of Symbols
/// in Table, stopping at the first that is missing; false with Failure where
/// the library or a symbol is. What was loaded stays loaded until the process
/// ends.
bool LoadLibrarySymbols(const char* File, std::span<const TLibrarySymbol> Symbols, void* Table,
                        TLibraryFailure& Failure);

/// Whether the rows of Tables keep an address in every pointer of a table of
/// Size bytes, each in its own: a field without its row would stay null. For
/// a static_assert beside each table.
template <std::size_t Size, std::size_t... Counts>
constexpr bool KeepsEveryField(const TLibrarySymbol (&... Tables)[Counts])
{
    constexpr std::size_t Fields = Size / sizeof(void*);
    bool Kept[Fields] = {};
    std::size_t Rows = 0;
    for (const std::span<const TLibrarySymbol> Table : {std::span<const TLibrarySymbol>(Tables)...}) {
        for (const TLibrarySymbol& Symbol : Table) {
            const std::size_t Field = Symbol.Offset / sizeof(void*);
            if (Symbol.Offset % sizeof(void*) != 0 || Field >= Fields || Kept[Field])
                return false;
            Kept[Field] = true;
            ++Rows;
        }
    }
    return Rows == Fields && Size % sizeof(void*) == 0;
}

/// A table, loaded once for the whole run, and why it could not be.
template <class TTable> struct TLoadedLibrary {
    TTable Library;
    TLibraryFailure Failure;
    bool bLoaded = false;
};
