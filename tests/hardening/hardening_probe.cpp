// A program built as Brimsel is, with the two things in it that the hardening
// shows itself on and Brimsel lacks: a copy into a fixed buffer of a length
// known only at run time, which _FORTIFY_SOURCE checks, and stack space of a
// size known only at run time, which stack-clash protection probes page by
// page. The package stage runs hardening-check on it to see that the build's
// options take effect.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    char Name[16] = {};
    const std::size_t Length = std::strlen(argv[0]);
    std::memcpy(Name, argv[0], Length < sizeof Name ? Length : sizeof Name - 1);
    const std::size_t Size = static_cast<std::size_t>(argc) * 8192;
    auto* Scratch = static_cast<volatile char*>(__builtin_alloca(Size));
    Scratch[Size - 1] = Name[0];
    std::printf("%s %d\n", Name, static_cast<int>(Scratch[Size - 1]));
    return 0;
}
