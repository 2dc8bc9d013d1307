// A recording fake of the Unix socket calls, for the unit tests: each socket
// path answers or refuses as the test says, and a connection hands back the
// answer the test gave, a byte string, whatever was sent.
#pragma once

#include "socket_calls.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class TFakeSockets final : public TSocketCalls {
public:
    std::map<std::string, int> ConnectError;  // by path; a path not named here answers
    std::string Answer;  // what every connection receives, in order
    int ReceiveError = 0;
    std::function<void()> OnConnect;
    std::vector<std::string> Calls;
    std::string Sent;  // every byte sent, on every connection

    int Connect(const std::string& Path, int& Fd) override
    {
        Calls.push_back("Connect(" + Path + ")");
        if (OnConnect)
            OnConnect();
        if (const auto Found = ConnectError.find(Path); Found != ConnectError.end())
            return Found->second;
        Fd = 9;
        FRead = 0;
        return 0;
    }
    int Send(int /*Fd*/, const std::string& Bytes) override
    {
        Calls.emplace_back("Send");
        Sent += Bytes;
        return 0;
    }
    int Receive(int /*Fd*/, std::size_t Size, std::chrono::milliseconds /*Timeout*/, std::string& Bytes) override
    {
        Calls.push_back("Receive(" + std::to_string(Size) + ")");
        if (ReceiveError != 0)
            return ReceiveError;
        if (FRead + Size > Answer.size())
            return ECONNRESET;
        Bytes = Answer.substr(FRead, Size);
        FRead += Size;
        return 0;
    }
    void Close(int Fd) override { Calls.push_back("Close(" + std::to_string(Fd) + ")"); }

private:
    std::size_t FRead = 0;
};

/// A message of sway's IPC as sway writes it: magic, the payload's length and
/// the type in the machine's own byte order, then the payload.
inline std::string SwayMessage(std::uint32_t Type, const std::string& Payload)
{
    std::string Bytes = "i3-ipc";
    const auto Length = static_cast<std::uint32_t>(Payload.size());
    Bytes.append(reinterpret_cast<const char*>(&Length), sizeof Length);  // NOLINT(*-reinterpret-cast)
    Bytes.append(reinterpret_cast<const char*>(&Type), sizeof Type);  // NOLINT(*-reinterpret-cast)
    return Bytes + Payload;
}
