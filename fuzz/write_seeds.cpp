// Writes the fuzz target's seed corpus: one file per row of the tests' table
// of command lines (command_line_cases.h), named after the row, each code unit
// as two bytes, low byte first.
#include "command_line_cases.h"

#include <cstddef>
#include <fstream>
#include <iostream>
#include <span>
#include <string>

int main(int argc, char** argv)
{
    const std::span<char*> Args(argv, static_cast<std::size_t>(argc));
    if (Args.size() != 2) {
        std::cerr << "usage: write_seeds DIRECTORY\n";
        return 2;
    }
    const std::string Directory = Args[1];
    for (const TCommandLineCase& Case : CommandLineCases) {
        std::string Bytes;
        for (const char16_t C : Case.CommandLine) {
            Bytes += static_cast<char>(C & 0xff);
            Bytes += static_cast<char>(C >> 8);
        }
        const std::string Path = Directory + "/" + Case.Name;
        std::ofstream File(Path, std::ios::binary);
        File << Bytes;
        File.close();
        if (!File) {
            std::cerr << "write_seeds: cannot write " << Path << '\n';
            return 1;
        }
    }
    return 0;
}
