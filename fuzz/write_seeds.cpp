// Writes the fuzz target's seed corpus: one file per row of the unit tests'
// command-line table, named after the row, each code unit as two bytes, low
// byte first.
#include "command_line_cases.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_seeds DIRECTORY\n");
        return 2;
    }
    const std::string Directory = argv[1];
    for (const TCommandLineCase& Case : CommandLineCases) {
        std::string Bytes;
        for (const char16_t C : Case.CommandLine) {
            Bytes += static_cast<char>(C & 0xff);
            Bytes += static_cast<char>(C >> 8);
        }
        const std::string Path = Directory + "/" + Case.Name;
        std::FILE* File = std::fopen(Path.c_str(), "wb");
        const bool Written = File != nullptr && std::fwrite(Bytes.data(), 1, Bytes.size(), File) == Bytes.size();
        if (File == nullptr || std::fclose(File) != 0 || !Written) {
            std::fprintf(stderr, "write_seeds: cannot write %s\n", Path.c_str());
            return 1;
        }
    }
    return 0;
}
