#include "Brimsel.h"

#include "compare_text.h"
#include "exceptions.h"
#include "lock_keys.h"

#include <new>
#include <string>

namespace {

constexpr std::u16string_view WordOn = u"ON";
constexpr std::u16string_view WordOff = u"OFF";

constexpr std::u16string_view UsageLines[] = {
    u"",
    u"Skriv : Brimsel <ON/OFF>",  // the call form
    u"",
    u"Eks : Brimsel ON",  // an example
    u"",
};

bool Matches(const std::u16string& Argument, std::u16string_view Word) { return CompareText(Argument, Word) == 0; }

void DoWork(const TParams& Params, TTextFile& Output, TLockKeys& LockKeys)
{
    const bool Accepted =
        ParamCount(Params) == 1 && (Matches(ParamStr(Params, 1), WordOn) || Matches(ParamStr(Params, 1), WordOff));
    if (Accepted) {
        if (Matches(ParamStr(Params, 1), WordOn))
            LockKeys.SetLedState(ktNumLock, true);
        else if (Matches(ParamStr(Params, 1), WordOff))
            LockKeys.SetLedState(ktNumLock, false);
        return;
    }
    for (const std::u16string_view Line : UsageLines)
        Output.WriteLn(Line);
}

}  // namespace

int BrimselMain(const TParams& Params, TTextFile& Output, TLockKeys& LockKeys)
{
    try {
        try {
            DoWork(Params, Output, LockKeys);
        } catch (const std::bad_alloc&) {
            throw EOutOfMemory();
        }
    } catch (const Exception& E) {
        std::u16string Line(E.ClassName());
        Line += u": ";
        Line += E.Message();
        // Where the output itself failed (a usage line), its error line fails
        // the same way and the output's error is the one to report; any other
        // error is the run's own and must reach the report on standard error.
        const bool bOutputsOwn = Output.HasFailed();
        try {
            Output.WriteLn(Line);
        } catch (const EInOutError& Lost) {
            if (bOutputsOwn)
                throw;
            throw EErrorLineLost(Line, Lost);
        }
        // A script must be able to tell a reported error from success.
        return ExitFailure;
    }
    return ExitSuccess;
}
