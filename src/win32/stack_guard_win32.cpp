// The stack protector's guard value and failure routine for the Windows
// programs. GCC's own, in libssp, would make the guard with ADVAPI32.dll's
// random numbers; this one mixes what KERNEL32 has at hand, as the guard of a
// Visual C++ program is made, so the programs import nothing more.
#include <windows.h>

#include <cstdint>

extern "C" {

// Read by every protected function on entry and compared on return; GCC
// reads it by this name, and it is set once, before wmain.
// NOLINTNEXTLINE(bugprone-reserved-identifier,cppcoreguidelines-avoid-non-const-global-variables)
std::uintptr_t __stack_chk_guard = 0x2f8a6c95U;

// A protected function found its copy of the guard overwritten: the stack is
// not to be trusted, so the process ends at once, with the status Windows
// gives such an ending, running nothing of the program's.
[[noreturn]] void __stack_chk_fail()  // NOLINT(bugprone-reserved-identifier): the name GCC calls
{
    TerminateProcess(GetCurrentProcess(), STATUS_STACK_BUFFER_OVERRUN);
    for (;;) {
    }
}
}

namespace {

// Runs before any constructor of the program's and before wmain; it is not
// protected itself, since it changes the guard its own return would check.
__attribute__((constructor(101), no_stack_protector)) void SetStackGuard()
{
    FILETIME Time{};
    GetSystemTimeAsFileTime(&Time);
    LARGE_INTEGER Counter{};
    QueryPerformanceCounter(&Counter);
    std::uintptr_t Guard = Time.dwLowDateTime ^ Time.dwHighDateTime;
    Guard ^= GetCurrentProcessId() ^ (static_cast<std::uintptr_t>(GetCurrentThreadId()) << 16U);
    Guard ^= GetTickCount() ^ Counter.LowPart ^ Counter.HighPart;
    // Where the stack lies differs from run to run with DYNAMIC_BASE.
    Guard ^= reinterpret_cast<std::uintptr_t>(&Time);
    if (Guard != 0)
        __stack_chk_guard = Guard;
}

}  // namespace
