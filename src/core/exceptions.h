// The program's family of reportable errors: each carries a class name and a
// message, and the main block reports any member as one line.
#pragma once

#include <string>
#include <string_view>
#include <utility>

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

/// The run's own error (a keyboard that cannot be reached, say), whose line
/// standard output did not take. The main block raises it in the place of
/// the output's failure, so that the report on standard error names the
/// error that made the run fail, and why its line was lost.
class EErrorLineLost final : public Exception {
public:
    EErrorLineLost(std::u16string Line, const EInOutError& Why) : Exception(Why.Message()), FLine(std::move(Line)) {}
    std::u16string_view ClassName() const override { return u"EErrorLineLost"; }
    /// The error line that standard output did not take.
    const std::u16string& Line() const { return FLine; }

private:
    std::u16string FLine;
};

/// Memory ran out: the main block (BrimselMain) turns a std::bad_alloc from
/// its work into this and reports it as its one error line; a std::bad_alloc
/// that escapes the main block is reported under this name by RunProgram.
class EOutOfMemory : public Exception {
public:
    EOutOfMemory() : Exception(u"Out of memory") {}
    std::u16string_view ClassName() const override { return u"EOutOfMemory"; }
};
