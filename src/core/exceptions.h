// The program's family of reportable errors: each carries a class name and a
// message, and the main block reports any member as one line.
#pragma once

#include <string>
#include <string_view>

/// Base of every error the main block catches and reports.
class Exception {
public:
    explicit Exception(std::u16string Message) : FMessage(std::move(Message)) {}
    Exception(const Exception&) = default;
    Exception& operator=(const Exception&) = default;
    virtual ~Exception() = default;

    virtual std::u16string_view ClassName() const { return u"Exception"; }
    const std::u16string& Message() const { return FMessage; }

private:
    std::u16string FMessage;
};

/// An output operation on standard output failed.
class EInOutError : public Exception {
public:
    using Exception::Exception;
    std::u16string_view ClassName() const override { return u"EInOutError"; }
};

/// Memory ran out; the start-up turns std::bad_alloc into this.
class EOutOfMemory : public Exception {
public:
    EOutOfMemory() : Exception(u"Out of memory") {}
    std::u16string_view ClassName() const override { return u"EOutOfMemory"; }
};
