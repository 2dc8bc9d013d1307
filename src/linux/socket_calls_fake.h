// A recording fake of the Unix socket calls, for the unit tests: each socket
// path answers or refuses as the test says.
#pragma once

#include "socket_calls.h"

#include <map>
#include <string>
#include <vector>

class TFakeSockets final : public TSocketCalls {
public:
    std::map<std::string, int> ConnectError;  // by path; a path not named here answers
    std::vector<std::string> Calls;

    int Connect(const std::string& Path, int& Fd) override
    {
        Calls.push_back("Connect(" + Path + ")");
        if (const auto Found = ConnectError.find(Path); Found != ConnectError.end())
            return Found->second;
        Fd = 9;
        return 0;
    }
    void Close(int Fd) override { Calls.push_back("Close(" + std::to_string(Fd) + ")"); }
};
