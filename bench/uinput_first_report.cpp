// The floor of the Wayland benchmark: the least any program must do to learn
// the compositor's Num Lock through the kernel's input layer. It makes one
// keyboard through /dev/uinput with Brimsel's own calls (wayland/input_calls.cpp, so
// the same event bits, name length and setup), sets its Num Lock light off,
// waits within Brimsel's bound for the compositor to take the device and
// write its light, and takes the device away again. Run it while the
// compositor's Num Lock is on; it ends with status 1 when no report comes.
//
// It knows the answer beforehand: a new device's lights are off and the
// kernel reports only a change, so a device left dark shows a compositor
// with Num Lock on at its first write. Brimsel does not know the state, so it
// sets all three lights on, which any first write changes, and then asks the
// compositor for a round trip on its connection to let it finish; a report
// with every light off costs it a stroke and the answer to it. A ratio to
// this floor is therefore the price of not knowing the state (and, for a
// switch, of the stroke's round trip), on top of the program's own start-up.
//
//   uinput_first_report
#include "wayland/compositor.h"
#include "wayland/input_calls.h"

#include <linux/input-event-codes.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

int Failed(const char* What, int Error)
{
    std::fprintf(stderr, "uinput_first_report: %s: %s\n", What, Error != 0 ? std::strerror(Error) : "timed out");
    return 1;
}

/// The device, taken away on every way out once it is made.
struct TDevice {
    TInputCalls& Input;
    int Fd = -1;
    bool Made = false;

    explicit TDevice(TInputCalls& Calls) : Input(Calls) {}
    TDevice(const TDevice&) = delete;
    TDevice& operator=(const TDevice&) = delete;
    ~TDevice()
    {
        if (Made)
            Input.Destroy(Fd);
    }
};

// Makes the device and sets its Num Lock light off. The console writes its
// lights when the device is made, before the echo of this write, so only a
// change after the echo is the compositor's.
int Make(TDevice& Device, const char*& What)
{
    What = "open /dev/uinput";
    if (const int Error = Device.Input.Open(Device.Fd); Error != 0)
        return Error;
    What = "make the keyboard";
    if (const int Error = Device.Input.Create(Device.Fd, "Brimsel floor"); Error != 0) {
        Device.Input.Destroy(Device.Fd);
        return Error;
    }
    Device.Made = true;
    What = "set the light";
    const TInputEvent Light[] = {{EV_LED, LED_NUML, 0}, {EV_SYN, SYN_REPORT, 0}};
    return Device.Input.Write(Device.Fd, Light, 2);
}

}  // namespace

int main(int argc, char** /*argv*/)
{
    if (argc != 1) {
        std::fputs("usage: uinput_first_report\n", stderr);
        return 2;
    }
    const std::unique_ptr<TInputCalls> Calls = MakeSystemInputCalls();
    TInputCalls& Input = *Calls;
    TDevice Device{Input};
    const char* What = "";
    if (const int Error = Make(Device, What); Error != 0)
        return Failed(What, Error);
    const int Fd = Device.Fd;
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
