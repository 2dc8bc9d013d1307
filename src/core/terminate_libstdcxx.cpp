// What std::terminate says before it aborts, in the programs that link
// libstdc++ in: Brimsel.exe and the Linux program. libstdc++'s own handler
// names the error's type through the C++ name demangler, which, with the
// printf it uses, brings a third of the program's size along. This definition
// under the same name keeps the library's out of the link and says the same,
// less the type's name.
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace __gnu_cxx {

void __verbose_terminate_handler()
{
    if (const std::exception_ptr Error = std::current_exception()) {
        try {
            std::rethrow_exception(Error);
        } catch (const std::exception& E) {
            std::fputs("terminate called after throwing an exception\n  what():  ", stderr);
            std::fputs(E.what(), stderr);
            std::fputs("\n", stderr);
        } catch (...) {
            std::fputs("terminate called after throwing an exception of unknown type\n", stderr);
        }
    } else {
        std::fputs("terminate called without an active exception\n", stderr);
    }
    std::abort();
}

}  // namespace __gnu_cxx
