// The floor of the Wayland benchmark: the least any program must do to learn
// the compositor's Num Lock through the kernel's input layer. It makes one
// keyboard through /dev/uinput with Brimsel's own calls (input_calls.cpp, so
// the same event bits, name length and setup), sets its Num Lock light off,
// waits within Brimsel's bound for the compositor to take the device and
// write its light, and takes the device away again. Run it while the
// compositor's Num Lock is on; it ends with status 1 when no report comes.
//
// It knows the answer beforehand: a new device's light is off and the kernel
// reports only a change, so one device shows one of the two states and stays
// silent on the other. Brimsel does not know it, so it makes two devices with
// opposite lights and takes whichever the compositor changes: a second
// creation, a second device for udev and the compositor to open and set up,
// and a second one to take away. When the key has to be switched it also
// strikes it and waits for the compositor's next report. A ratio to this
// floor is therefore the price of not knowing the state (and, for a switch,
// of the stroke's round trip), on top of the program's own start-up.
//
//   uinput_first_report [2]
//
// With 2 it first makes a second device, lit, as Brimsel does, and still
// waits for the dark one: Brimsel's kernel work when the key is already on,
// without the program, which shows how much of the ratio is the second device.
#include "input_calls.h"
#include "keyboard_wayland.h"

#include <linux/input-event-codes.h>

#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

int Failed(const char* What, int Error)
{
    std::fprintf(stderr, "uinput_first_report: %s: %s\n", What, Error != 0 ? std::strerror(Error) : "timed out");
    return 1;
}

/// The devices made so far, taken away on every way out.
struct TDevices {
    TInputCalls& Input;
    int Fds[2] = {-1, -1};
    int Made = 0;

    explicit TDevices(TInputCalls& Calls) : Input(Calls) {}
    TDevices(const TDevices&) = delete;
    TDevices& operator=(const TDevices&) = delete;
    ~TDevices()
    {
        for (int I = 0; I < Made; ++I)
            Input.Destroy(Fds[I]);
    }
};

// Makes one device and sets its Num Lock light. The console writes its
// lights when the device is made, before the echo of this write, so only a
// change after the echo is the compositor's.
int Make(TDevices& Devices, bool bLit, const char*& What)
{
    int& Fd = Devices.Fds[Devices.Made];
    What = "open /dev/uinput";
    if (const int Error = Devices.Input.Open(Fd); Error != 0)
        return Error;
    What = "make the keyboard";
    if (const int Error = Devices.Input.Create(Fd, "Brimsel floor"); Error != 0) {
        Devices.Input.Destroy(Fd);
        return Error;
    }
    ++Devices.Made;
    What = "set the light";
    const TInputEvent Light[] = {{EV_LED, LED_NUML, bLit ? 1 : 0}, {EV_SYN, SYN_REPORT, 0}};
    return Devices.Input.Write(Fd, Light, 2);
}

}  // namespace

int main(int argc, char** argv)
{
    int Count = 1;
    if (argc == 2 && std::string_view(argv[1]) == "2")
        Count = 2;
    else if (argc != 1) {
        std::fputs("usage: uinput_first_report [2]\n", stderr);
        return 2;
    }
    TInputCalls& Input = SystemInputCalls();
    TDevices Devices{Input};
    const char* What = "";
    // In Brimsel's order: the lit device first, then the dark one, which a
    // compositor with Num Lock on changes.
    for (int I = 0; I < Count; ++I) {
        if (const int Error = Make(Devices, I < Count - 1, What); Error != 0)
            return Failed(What, Error);
    }
    const int Fd = Devices.Fds[Count - 1];
    bool NumLight = false;
    const auto Deadline = Input.Now() + CompositorBound;
    for (;;) {
        TInputEvent Event{};
        int Error = 0;
        while ((Error = Input.Read(Fd, Event)) == 0) {
            if (Event.Type == EV_LED && Event.Code == LED_NUML)
                NumLight = Event.Value != 0;
        }
        if (Error != EAGAIN)
            return Failed("read the light", Error);
        if (NumLight)
            return 0;
        const auto Now = Input.Now();
        if (Now >= Deadline)
            return Failed("no report from the compositor", 0);
        if (Error = Input.Wait(&Fd, 1, std::chrono::ceil<std::chrono::milliseconds>(Deadline - Now)); Error != 0)
            return Failed("wait for the compositor", Error);
    }
}
