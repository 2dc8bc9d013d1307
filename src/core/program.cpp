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

// One line on standard error, written straight out, any failure ignored since
// there is nowhere left to report it.
void ReportOnStdErr(TOutputDevice& StdErr, std::u16string_view Text) noexcept
{
    try {
        if (StdErr.Open() == TDeviceKind::dkUnusable)
            return;
        std::u16string Line = u"Brimsel: ";
        Line += Text;
        Line += StdErr.LineEnd();
        StdErr.Write(StdErr.Encode(Line));
    } catch (...) {
    }
}

// The last word on an error nobody caught.
void ReportUnhandled(TOutputDevice& StdErr, std::u16string_view ClassName, std::u16string_view Message) noexcept
{
    try {
        std::u16string Text = u"unhandled error ";
        Text += ClassName;
        Text += u": ";
        Text += Message;
        ReportOnStdErr(StdErr, Text);
    } catch (...) {
    }
}

// The run's own error line, with why standard output did not take it: "...
// (standard output is not open for output)".
void ReportLostLine(TOutputDevice& StdErr, const EErrorLineLost& Lost) noexcept
{
    try {
        std::u16string Why = Lost.Message();
        if (!Why.empty() && Why.front() >= u'A' && Why.front() <= u'Z')
            Why.front() = static_cast<char16_t>(Why.front() - u'A' + u'a');
        ReportOnStdErr(StdErr, Lost.Line() + u" (" + Why + u")");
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
    } catch (const EErrorLineLost& Lost) {
        ReportLostLine(StdErr, Lost);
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
