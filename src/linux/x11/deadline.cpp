#include "x11/deadline.h"

#include "fd_io.h"
#include "x11/connection.h"

#include <cerrno>

#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/time.h>

namespace {

// The socket the timer's handler shuts down: global, as a handler's data
// must be, and reached from this file only.
volatile std::sig_atomic_t WatchedFd = -1;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

// A socket shut down ends every wait of libxcb's on it, each with the
// connection taken as broken.
void OnDeadline(int /*Signal*/)
{
    if (WatchedFd >= 0)
        shutdown(WatchedFd, SHUT_RDWR);
}

void SetTimer(std::chrono::microseconds After)
{
    itimerval Timer{};
    Timer.it_value.tv_sec = static_cast<time_t>(After.count() / 1000000);
    Timer.it_value.tv_usec = static_cast<suseconds_t>(After.count() % 1000000);
    setitimer(ITIMER_REAL, &Timer, nullptr);
}

}  // namespace

TXDeadline::TXDeadline() : FEnd(std::chrono::steady_clock::now() + std::chrono::seconds(XAnswerSeconds))
{
    struct sigaction Action {};
    // libxcb's poll() returns at the signal all the same; with SA_RESTART, a
    // signal that comes after the conversation leaves the program's own
    // writes alone.
    Action.sa_handler = OnDeadline;
    Action.sa_flags = SA_RESTART;
    sigemptyset(&Action.sa_mask);
    sigaction(SIGALRM, &Action, &FOldAction);
    sigset_t Alarm;
    sigemptyset(&Alarm);
    sigaddset(&Alarm, SIGALRM);
    sigset_t Old;
    pthread_sigmask(SIG_UNBLOCK, &Alarm, &Old);
    FWasBlocked = sigismember(&Old, SIGALRM) == 1;
    SetTimer(std::chrono::seconds(XAnswerSeconds));
}

TXDeadline::~TXDeadline()
{
    SetTimer(std::chrono::microseconds(0));
    WatchedFd = -1;
    if (FWasBlocked) {
        sigset_t Alarm;
        sigemptyset(&Alarm);
        sigaddset(&Alarm, SIGALRM);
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
