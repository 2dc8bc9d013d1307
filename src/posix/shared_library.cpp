#include "shared_library.h"

#include <dlfcn.h>

#include <cstring>

namespace {

/// Failure for File, in dlerror's words; false.
bool Refused(const char* File, TLibraryFailure& Failure)
{
    const char* Error = dlerror();
    Failure.File = File;
    Failure.Reason = Error != nullptr ? Error : "cannot be loaded";
    return false;
}

}  // namespace

bool LoadLibrarySymbols(const char* File, std::span<const TLibrarySymbol> Symbols, void* Table,
                        TLibraryFailure& Failure)
{
    // An error left over from before would pass for this library's. The
    // libraries' own imports are bound on first call, as they would be if the
    // program linked them: RTLD_NOW would bind all of them, most of which a
    // run never calls (for the X libraries some 190, a fifth more
    // instructions for a whole X run). Every symbol the program takes is
    // looked up here, so a missing one still fails the load.
    dlerror();
    void* Handle = dlopen(File, RTLD_LAZY | RTLD_LOCAL);
    if (Handle == nullptr)
        return Refused(File, Failure);
    for (const TLibrarySymbol& Symbol : Symbols) {
        void* Address = dlsym(Handle, Symbol.Name);
        if (Address == nullptr)
            return Refused(File, Failure);
        // Each field is a pointer, kept as the void* that dlsym gives (POSIX
        // has it convert to a function's pointer).
        std::memcpy(static_cast<char*>(Table) + Symbol.Offset, &Address, sizeof Address);
    }
    return true;
}
