#include "program.h"

#include "Brimsel.h"
#include "ascii_text.h"
#include "exceptions.h"
#include "text_file.h"

#include <exception>
#include <new>
#include <string>
#include <string_view>

namespace {

// The last word on an error nobody caught: one line, written straight out, any
// failure ignored since there is nowhere left to report it.
void ReportUnhandled(TOutputDevice& StdErr, std::u16string_view ClassName, std::u16string_view Message) noexcept
{
    try {
        if (StdErr.Open() == TDeviceKind::dkUnusable)
            return;
        std::u16string Line = u"Brimsel: unhandled error ";
        Line += ClassName;
        Line += u": ";
        Line += Message;
        Line += StdErr.LineEnd();
        StdErr.Write(StdErr.Encode(Line));
    } catch (...) {
    }
}

}  // namespace

int RunProgram(const TParams& Params, TOutputDevice& StdOut, TOutputDevice& StdErr, TLockKeys& LockKeys)
{
    TTextFile Output(StdOut);
    int Status = ExitFailure;
    try {
        Status = BrimselMain(Params, Output, LockKeys);
    } catch (const Exception& Escaped) {
        ReportUnhandled(StdErr, Escaped.ClassName(), Escaped.Message());
    } catch (const std::bad_alloc&) {
        ReportUnhandled(StdErr, u"EOutOfMemory", u"Out of memory");
    } catch (const std::exception& Escaped) {
        ReportUnhandled(StdErr, u"std::exception", AsciiToText(Escaped.what()));
    } catch (...) {
        ReportUnhandled(StdErr, u"unknown", u"an error of unknown type");
    }
    Output.Close();
    return Status;
}
