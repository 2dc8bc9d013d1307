// The RemoteDesktop calls over sd-bus: libsystemd loaded on the first
// connection, each call's timeout what is left of its deadline, and every
// reply's type checked before it is read.
#include "mutter/remote_desktop_calls.h"

#include "mutter/sd_bus_library.h"

#include <cerrno>
#include <cstring>
#include <string_view>

namespace {

constexpr const char* BusName = "org.gnome.Mutter.RemoteDesktop";
constexpr const char* ObjectPath = "/org/gnome/Mutter/RemoteDesktop";
constexpr const char* SessionInterface = "org.gnome.Mutter.RemoteDesktop.Session";
constexpr const char* PropertiesInterface = "org.freedesktop.DBus.Properties";
constexpr std::string_view NoReply = "org.freedesktop.DBus.Error.NoReply";

/// An sd_bus_error of one call, freed when it goes.
class TCallError {
public:
    explicit TCallError(const TSdBusLibrary& Library) : FLibrary(Library) {}
    TCallError(const TCallError&) = delete;
    TCallError& operator=(const TCallError&) = delete;
    ~TCallError() { FLibrary.ErrorFree(&FError); }

    sd_bus_error* Get() { return &FError; }

private:
    const TSdBusLibrary& FLibrary;
    // SD_BUS_ERROR_NULL, which is a C compound literal: every field zero.
    sd_bus_error FError{};
};

/// The reply of one call, given back to sd-bus when it goes.
class TReply {
public:
    explicit TReply(const TSdBusLibrary& Library) : FLibrary(Library) {}
    TReply(const TReply&) = delete;
    TReply& operator=(const TReply&) = delete;
    ~TReply() { FLibrary.MessageUnref(FMessage); }

    sd_bus_message** Out() { return &FMessage; }
    sd_bus_message* Get() const { return FMessage; }
    /// The reply's whole signature; empty for a reply without a body.
    std::string Signature() const
    {
        const char* Signature = FLibrary.MessageGetSignature(FMessage, 1);
        return Signature != nullptr ? Signature : "";
    }

private:
    const TSdBusLibrary& FLibrary;
    sd_bus_message* FMessage = nullptr;
};

TBusResult WrongType(std::string Signature)
{
    return TBusResult{bfWrongType, 0, {}, Signature.empty() ? "no value" : std::move(Signature)};
}

TBusResult SystemFailure(int Error) { return TBusResult{bfSystem, Error, {}, {}}; }

/// The calls on one connection to the user's session bus.
class TSdBusCalls final : public TRemoteDesktopCalls {
public:
    TSdBusCalls() = default;
    TSdBusCalls(const TSdBusCalls&) = delete;
    TSdBusCalls& operator=(const TSdBusCalls&) = delete;
    ~TSdBusCalls() override { Close(); }

    TBusResult OpenUserBus() override
    {
        TLibraryFailure Failure;
        FLibrary = SdBus(Failure);
        if (FLibrary == nullptr)
            return TBusResult{bfNoLibrary, 0, {}, Failure.File + ": " + Failure.Reason};
        Close();
        if (const int Error = FLibrary->OpenUser(&FBus); Error < 0) {
            FBus = nullptr;
            return TBusResult{bfNoBus, -Error, {}, {}};
        }
        // sd-bus makes its socket itself, so it cannot be moved above the
        // standard streams as the program's own are; start-up holds 0 to 2
        // open, which keeps it from taking one, and this says so if not.
        const int Fd = FLibrary->GetFd(FBus);
        if (Fd < 0) {
            Close();
            return TBusResult{bfNoBus, -Fd, {}, {}};
        }
        if (Fd <= 2) {
            Close();
            return TBusResult{
                bfSystem, EBADF, {}, "the session bus's socket took standard descriptor " + std::to_string(Fd)};
        }
        return {};
    }

    TBusResult CreateSession(TDeadline Deadline, std::string& Session) override
    {
        TReply Reply(*FLibrary);
        if (TBusResult Result = Call(Deadline, ObjectPath, BusName, "CreateSession", Reply.Out(), nullptr); !Result)
            return Result;
        if (Reply.Signature() != "o")
            return WrongType(Reply.Signature());
        const char* Path = nullptr;
        if (const int Error = FLibrary->MessageReadBasic(Reply.Get(), 'o', static_cast<void*>(&Path)); Error < 0)
            return SystemFailure(-Error);
        Session = Path;
        return {};
    }

    TBusResult WatchProperties(const std::string& Session, TDeadline Deadline) override
    {
        if (TBusResult Result = Bound(Deadline); !Result)
            return Result;
        // No sender in the rule: sd-bus would compare a well-known name with
        // the unique name each message comes from, and never match. The
        // session's path is mutter's alone.
        const int Error = FLibrary->MatchSignal(FBus, nullptr, nullptr, Session.c_str(), PropertiesInterface,
                                                "PropertiesChanged", &TSdBusCalls::Signalled, this);
        if (Error == -ETIMEDOUT)
            return TBusResult{bfTimedOut, ETIMEDOUT, {}, {}};
        return Error < 0 ? SystemFailure(-Error) : TBusResult{};
    }

    TBusResult ReadBoolean(const std::string& Session, const char* Property, TDeadline Deadline, bool& bValue) override
    {
        TReply Reply(*FLibrary);
        if (TBusResult Result = Call(Deadline, Session.c_str(), PropertiesInterface, "Get", Reply.Out(), "ss",
                                     SessionInterface, Property);
            !Result)
            return Result;
        if (Reply.Signature() != "v")
            return WrongType(Reply.Signature());
        char Type = 0;
        const char* Contents = nullptr;
        if (const int Error = FLibrary->MessagePeekType(Reply.Get(), &Type, &Contents); Error < 0)
            return SystemFailure(-Error);
        if (Type != 'v' || Contents == nullptr || std::strcmp(Contents, "b") != 0)
            return WrongType("v holding " + std::string(Contents != nullptr ? Contents : "nothing"));
        int Value = 0;
        if (const int Error = FLibrary->MessageEnterContainer(Reply.Get(), 'v', "b"); Error < 0)
            return SystemFailure(-Error);
        if (const int Error = FLibrary->MessageReadBasic(Reply.Get(), 'b', &Value); Error < 0)
            return SystemFailure(-Error);
        bValue = Value != 0;
        return {};
    }

    TBusResult Start(const std::string& Session, TDeadline Deadline) override
    {
        return CallWithoutValue(Deadline, Session.c_str(), "Start", nullptr);
    }

    TBusResult NotifyKeysym(const std::string& Session, std::uint32_t Keysym, bool bPressed,
                            TDeadline Deadline) override
    {
        // A D-Bus boolean goes to sd-bus as an int.
        return CallWithoutValue(Deadline, Session.c_str(), "NotifyKeyboardKeysym", "ub", Keysym,
                                static_cast<int>(bPressed));
    }

    TBusResult WaitForSignal(TDeadline Until) override
    {
        for (;;) {
            // What came while a call waited for its reply is queued already,
            // and is handled here before any wait.
            for (;;) {
                const int Handled = FLibrary->Process(FBus, nullptr);
                if (Handled < 0)
                    return SystemFailure(-Handled);
                if (Handled == 0)
                    break;
            }
            if (FSignalled) {
                FSignalled = false;
                return {};
            }
            const auto Left = std::chrono::ceil<std::chrono::microseconds>(Until - Now());
            if (Left.count() <= 0)
                return TBusResult{bfTimedOut, ETIMEDOUT, {}, {}};
            if (const int Error = FLibrary->Wait(FBus, static_cast<std::uint64_t>(Left.count()));
                Error < 0 && Error != -EINTR)
                return SystemFailure(-Error);
        }
    }

    void Stop(const std::string& Session) override
    {
        if (FBus == nullptr)
            return;
        // Without a callback sd-bus marks the call as wanting no reply and
        // writes it at once; should that fail, closing the connection ends
        // the session all the same.
        static_cast<void>(FLibrary->CallMethodAsync(FBus, nullptr, BusName, Session.c_str(), SessionInterface, "Stop",
                                                    nullptr, nullptr, nullptr));
    }

    void Close() override
    {
        if (FBus != nullptr)
            FBus = FLibrary->CloseUnref(FBus);
    }

    TDeadline Now() override { return std::chrono::steady_clock::now(); }

private:
    /// Sets the connection's call timeout to what is left of Deadline;
    /// bfTimedOut where nothing is, since sd-bus takes 0 for its default.
    TBusResult Bound(TDeadline Deadline)
    {
        const auto Left = std::chrono::ceil<std::chrono::microseconds>(Deadline - Now());
        if (Left.count() <= 0)
            return TBusResult{bfTimedOut, ETIMEDOUT, {}, {}};
        if (const int Error = FLibrary->SetMethodCallTimeout(FBus, static_cast<std::uint64_t>(Left.count())); Error < 0)
            return SystemFailure(-Error);
        return {};
    }

    /// One method call on BusName, Reply set where it succeeds.
    template <class... TArgs>
    TBusResult Call(TDeadline Deadline, const char* Path, const char* Interface, const char* Member,
                    sd_bus_message** Reply, const char* Types, TArgs... Args)
    {
        if (TBusResult Result = Bound(Deadline); !Result)
            return Result;
        TCallError Error(*FLibrary);
        const int Status =
            FLibrary->CallMethod(FBus, BusName, Path, Interface, Member, Error.Get(), Reply, Types, Args...);
        if (Status >= 0)
            return {};
        const sd_bus_error& Given = *Error.Get();
        // sd-bus gives ETIMEDOUT both for its own timeout and for the bus's
        // NoReply, which the bus sends when the peer left without replying.
        if (Status == -ETIMEDOUT && (Given.name == nullptr || Given.name != NoReply))
            return TBusResult{bfTimedOut, ETIMEDOUT, {}, {}};
        if (Given.name != nullptr)
            return TBusResult{bfErrorReply, -Status, Given.name, Given.message != nullptr ? Given.message : ""};
        return SystemFailure(-Status);
    }

    /// A call on the session whose reply carries nothing.
    template <class... TArgs>
    TBusResult CallWithoutValue(TDeadline Deadline, const char* Session, const char* Member, const char* Types,
                                TArgs... Args)
    {
        TReply Reply(*FLibrary);
        if (TBusResult Result = Call(Deadline, Session, SessionInterface, Member, Reply.Out(), Types, Args...); !Result)
            return Result;
        if (!Reply.Signature().empty())
            return WrongType(Reply.Signature());
        return {};
    }

    static int Signalled(sd_bus_message* /*Message*/, void* Calls, sd_bus_error* /*Error*/)
    {
        static_cast<TSdBusCalls*>(Calls)->FSignalled = true;
        return 0;
    }

    const TSdBusLibrary* FLibrary = nullptr;
    sd_bus* FBus = nullptr;
    bool FSignalled = false;  // a PropertiesChanged came since the last WaitForSignal
};

}  // namespace

std::unique_ptr<TRemoteDesktopCalls> MakeSystemRemoteDesktopCalls() { return std::make_unique<TSdBusCalls>(); }
