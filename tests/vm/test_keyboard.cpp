// The Wayland tests' own keyboard: a uinput keyboard that a compositor takes
// like any other, whose Num Lock light shows the compositor's state, since
// the compositor writes its lights to every keyboard it holds. Driven by one
// command a line on standard input, each answered by one line, "ok ..." or
// "fail: ...", on standard output; every wait is bounded by the seconds the
// command gives.
//   taken SECONDS     wait until the compositor has written to the keyboard;
//                     its light starts on, so a compositor with Num Lock off
//                     (as each starts) shows it by turning it off
//   set on|off SECONDS  strike Num Lock where the light differs, then wait
//                     for the light
//   expect on|off SECONDS  wait until the light is so
//   light on|off      set the light itself, as if the compositor had written
//                     it, so that only a later write can turn it the other
//                     way
//   check on|off SECONDS  set the light the other way, strike Shift, and wait
//                     until the light is so: for a compositor that writes its
//                     state to a keyboard at every key struck on it, since
//                     the kernel sets every keyboard's lights to the
//                     console's when a keyboard is made
//   hold on|off SECONDS  read the keyboard for SECONDS, striking nothing, and
//                     answer whether the light is so then: what a user sees
//                     on it once a run has ended
//   caps on|off SECONDS  strike Caps Lock where its light differs, then wait
//                     for its light
//   capshold on|off SECONDS  hold, for the Caps Lock light
//   quit
#include <linux/input.h>
#include <linux/uinput.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

using TClock = std::chrono::steady_clock;

[[noreturn]] void Die(const std::string& What)
{
    std::cout << "fail: " << What << ": " << std::strerror(errno) << std::endl;
    _exit(1);
}

/// One uinput keyboard and its Num Lock light as the kernel holds it.
struct TKeyboard {
    int Fd = -1;
    bool NumLight = false;
    bool CapsLight = false;
    bool Written = false;  // a light has changed since the keyboard was made

    explicit TKeyboard(const char* Name)
    {
        Fd = open("/dev/uinput", O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (Fd < 0)
            Die("open /dev/uinput");
        ioctl(Fd, UI_SET_EVBIT, EV_KEY);
        ioctl(Fd, UI_SET_EVBIT, EV_LED);
        for (int Key = KEY_ESC; Key <= KEY_S; ++Key)
            ioctl(Fd, UI_SET_KEYBIT, Key);
        ioctl(Fd, UI_SET_KEYBIT, KEY_NUMLOCK);
        ioctl(Fd, UI_SET_KEYBIT, KEY_LEFTSHIFT);
        ioctl(Fd, UI_SET_KEYBIT, KEY_CAPSLOCK);
        ioctl(Fd, UI_SET_LEDBIT, LED_NUML);
        ioctl(Fd, UI_SET_LEDBIT, LED_CAPSL);
        uinput_setup Setup{};
        Setup.id.bustype = BUS_VIRTUAL;
        std::strncpy(Setup.name, Name, UINPUT_MAX_NAME_SIZE - 1);
        if (ioctl(Fd, UI_DEV_SETUP, &Setup) != 0 || ioctl(Fd, UI_DEV_CREATE) != 0)
            Die("make the keyboard");
        Drain();
        Written = false;
    }
    TKeyboard(const TKeyboard&) = delete;
    TKeyboard& operator=(const TKeyboard&) = delete;
    ~TKeyboard()
    {
        ioctl(Fd, UI_DEV_DESTROY);
        close(Fd);
    }

    void Send(unsigned short Type, unsigned short Code, int Value)
    {
        input_event Events[2]{};
        Events[0].type = Type;
        Events[0].code = Code;
        Events[0].value = Value;
        Events[1].type = EV_SYN;
        if (write(Fd, Events, sizeof Events) != static_cast<ssize_t>(sizeof Events))
            Die("write to the keyboard");
    }

    // Sets the light itself; the kernel's echo is read at once.
    void SetLight(bool bOn)
    {
        Send(EV_LED, LED_NUML, bOn ? 1 : 0);
        Drain();
        Written = false;
    }

    void Drain()
    {
        input_event Event{};
        while (read(Fd, &Event, sizeof Event) == static_cast<ssize_t>(sizeof Event)) {
            if (Event.type == EV_LED && Event.code == LED_NUML) {
                NumLight = Event.value != 0;
                Written = true;
            }
            if (Event.type == EV_LED && Event.code == LED_CAPSL)
                CapsLight = Event.value != 0;
        }
    }
};

// Waits until Done holds, reading the keyboard, for at most Seconds.
template <class TDone> bool WaitFor(TKeyboard& Main, double Seconds, TDone Done)
{
    const TClock::time_point Deadline =
        TClock::now() + std::chrono::duration_cast<TClock::duration>(std::chrono::duration<double>(Seconds));
    for (;;) {
        Main.Drain();
        if (Done())
            return true;
        const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - TClock::now()).count();
        if (Left <= 0)
            return false;
        pollfd Polled{Main.Fd, POLLIN, 0};
        poll(&Polled, 1, static_cast<int>(Left) + 1);
    }
}

const char* Word(bool bOn) { return bOn ? "on" : "off"; }

}  // namespace

int main()
{
    TKeyboard Main("Brimsel test keyboard");
    Main.SetLight(true);
    std::cout << "ok made" << std::endl;
    std::string Line;
    while (std::getline(std::cin, Line)) {
        std::istringstream In(Line);
        std::string Command;
        std::string State;
        double Seconds = 0;
        In >> Command;
        if (Command == "quit")
            break;
        if (Command == "taken") {
            In >> Seconds;
            if (WaitFor(Main, Seconds, [&] { return Main.Written; }))
                std::cout << "ok " << Word(Main.NumLight) << std::endl;
            else
                std::cout << "fail: no compositor wrote to the keyboard within " << Seconds << " s" << std::endl;
            continue;
        }
        In >> State >> Seconds;
        if (State != "on" && State != "off") {
            std::cout << "fail: unknown command: " << Line << std::endl;
            continue;
        }
        const bool Wanted = State == "on";
        if (Command == "light") {
            Main.SetLight(Wanted);
            std::cout << "ok " << State << std::endl;
            continue;
        }
        // caps and capshold are set and hold for the Caps Lock light.
        const bool bCaps = Command == "caps" || Command == "capshold";
        if (bCaps)
            Command = Command == "caps" ? "set" : "hold";
        const bool& Light = bCaps ? Main.CapsLight : Main.NumLight;
        const auto Answer = [&](bool bSo) {
            if (bSo)
                std::cout << "ok " << (bCaps ? "caps " : "") << State << std::endl;
            else
                std::cout << "fail: " << (bCaps ? "Caps" : "Num") << " Lock light " << Word(Light) << " after "
                          << Seconds << " s" << std::endl;
        };
        if (Command == "set") {
            Main.Drain();
            if (Light != Wanted) {
                const int Key = bCaps ? KEY_CAPSLOCK : KEY_NUMLOCK;
                Main.Send(EV_KEY, Key, 1);
                Main.Send(EV_KEY, Key, 0);
            }
        } else if (Command == "check") {
            Main.SetLight(!Wanted);
            Main.Send(EV_KEY, KEY_LEFTSHIFT, 1);
            Main.Send(EV_KEY, KEY_LEFTSHIFT, 0);
        } else if (Command == "hold") {
            WaitFor(Main, Seconds, [] { return false; });
            Answer(Light == Wanted);
            continue;
        } else if (Command != "expect") {
            std::cout << "fail: unknown command: " << Line << std::endl;
            continue;
        }
        Answer(WaitFor(Main, Seconds, [&] { return Light == Wanted; }));
    }
    return 0;
}
