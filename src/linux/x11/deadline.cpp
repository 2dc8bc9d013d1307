#include "x11/deadline.h"

#include "fd_io.h"
#include "keyboard_error.h"
#include "system_error.h"
#include "x11/connection.h"
#include "x11/error.h"

#include <cerrno>
#include <string>

#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/time.h>

namespace {

// The socket the timer's handler shuts down: global, as a handler's data
// must be, and reached from this file only.
volatile std::sig_atomic_t WatchedFd = -1;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

// Whether a deadline lives: WatchedFd is one, so there is one at a time.
bool bDeadlineLives = false;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

// A socket shut down ends every wait of libxcb's on it, each with the
// connection taken as broken. The signal may come between any two steps of
// the program's, so errno is left as the step before it set it.
void OnDeadline(int /*Signal*/)
{
    const int Saved = errno;
    if (WatchedFd >= 0)
        shutdown(WatchedFd, SHUT_RDWR);
    errno = Saved;
}

/// Sets the timer to ring After from now, or stops it for 0: 0, or the
/// errno value.
int SetTimer(std::chrono::microseconds After)
{
    itimerval Timer{};
    Timer.it_value.tv_sec = static_cast<time_t>(After.count() / 1000000);
    Timer.it_value.tv_usec = static_cast<suseconds_t>(After.count() % 1000000);
    return setitimer(ITIMER_REAL, &Timer, nullptr) == 0 ? 0 : errno;
}

sigset_t AlarmOnly()
{
    sigset_t Alarm;
    sigemptyset(&Alarm);
    sigaddset(&Alarm, SIGALRM);
    return Alarm;
}

/// The error for a bound that cannot be set up for DisplayName: the step
/// that failed (What, of "the signal that ends the wait"), and the system's
/// reason.
EKeyboardError CannotBound(const std::string& DisplayName, const char16_t* What, int Error)
{
    return XOpenError(DisplayName, What + (u" the wait " + XBoundText() + u": ") + SystemErrorText(Error));
}

}  // namespace

TXDeadline::TXDeadline(const std::string& DisplayName)
    : FEnd(std::chrono::steady_clock::now() + std::chrono::seconds(XAnswerSeconds))
{
    if (bDeadlineLives) {
        throw XOpenError(DisplayName, u"the bound of another connection to an X display is running, and a run has "
                                      u"one at a time");
    }
    struct sigaction Action {};
    // libxcb's poll() returns at the signal all the same; with SA_RESTART, a
    // signal that comes after the conversation leaves the program's own
    // writes alone.
    Action.sa_handler = OnDeadline;
    Action.sa_flags = SA_RESTART;
    sigemptyset(&Action.sa_mask);
    if (sigaction(SIGALRM, &Action, &FOldAction) != 0)
        throw CannotBound(DisplayName, u"the signal's handler cannot be set to end", errno);
    const sigset_t Alarm = AlarmOnly();
    sigset_t Old;
    if (const int Error = pthread_sigmask(SIG_UNBLOCK, &Alarm, &Old); Error != 0) {
        sigaction(SIGALRM, &FOldAction, nullptr);
        throw CannotBound(DisplayName, u"the signal cannot be unblocked to end", Error);
    }
    FWasBlocked = sigismember(&Old, SIGALRM) == 1;
    if (const int Error = SetTimer(std::chrono::seconds(XAnswerSeconds)); Error != 0) {
        GiveBackSignal();
        throw CannotBound(DisplayName, u"the timer cannot be set to end", Error);
    }
    bDeadlineLives = true;
}

TXDeadline::~TXDeadline()
{
    const int NotStopped = SetTimer(std::chrono::microseconds(0));
    WatchedFd = -1;
    bDeadlineLives = false;
    // A timer that rings still finds the handler, which now watches nothing,
    // rather than a handling that could end the process; a destructor has no
    // one to report the failure to.
    if (NotStopped == 0)
        GiveBackSignal();
}

/// The signal's mask and handling as they were before the deadline. Their
/// outcome is not looked at: both calls fail only for a bad signal or
/// address, which they are not given, and once the timer is stopped a signal
/// left unblocked or handled changes nothing the run does.
void TXDeadline::GiveBackSignal() const
{
    if (FWasBlocked) {
        const sigset_t Alarm = AlarmOnly();
        pthread_sigmask(SIG_BLOCK, &Alarm, nullptr);
    }
    sigaction(SIGALRM, &FOldAction, nullptr);
}

// One deadline at a time: what it watches is where the handler reaches it.
// NOLINTNEXTLINE(readability-convert-member-functions-to-static)
void TXDeadline::Watch(int Fd) { WatchedFd = Fd; }

bool TXDeadline::Passed() const { return std::chrono::steady_clock::now() >= FEnd; }

std::chrono::milliseconds TXDeadline::Left() const
{
    const auto Now = std::chrono::steady_clock::now();
    return Now >= FEnd ? std::chrono::milliseconds(0) : std::chrono::ceil<std::chrono::milliseconds>(FEnd - Now);
}

bool TXDeadline::WaitFor(int Fd, short Events) const
{
    pollfd Polled{Fd, Events, 0};
    for (;;) {
        const int Ready = poll(&Polled, 1, static_cast<int>(Left().count()));
        if (Ready > 0)
            return true;
        // A failed poll() is left to the read or write that follows it.
        if (Ready < 0 && errno != EINTR)
            return true;
        if (Passed())
            return false;
    }
}

std::optional<int> TXDeadline::ReadWithin(int Fd, void* Buffer, std::size_t Size, std::size_t& Got) const
{
    for (;;) {
        const int Error = ReadSome(Fd, Buffer, Size, Got);
        if (Error != EAGAIN)
            return Error;
        if (!WaitFor(Fd, POLLIN))
            return std::nullopt;
    }
}
