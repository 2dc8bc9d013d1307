// GNOME's way through a fake session bus, driven by the Linux lock-key
// control as the program drives it: which calls each switch makes, that no
// key is struck where the state is right, that the switch waits for the
// property's new value and no longer than the run's bound, that the session
// is stopped and the connection closed on every path, and what each failure
// of the bus says.
#include "mutter/keyboard.h"

#include "keyboard_sources_fake.h"
#include "mutter/remote_desktop_fake.h"
#include "test_helpers.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

// What a successful OpenMutterKeyboard calls. Its NumLockState read goes to Knows, which answers
// the first Num Lock query, so a Num Lock switch lists no further read before the stroke, while
// Caps Lock has to read its own property.
const std::vector<std::string> Opened = {"OpenUserBus", "CreateSession", "Read(/s/1,NumLockState)"};
// The destructor's order: the session is stopped while the connection that made it is still open.
const std::vector<std::string> Closed = {"Stop(/s/1)", "Close"};

std::vector<std::string> Reads(const std::string& Property, int Count = 1)
{
    std::vector<std::string> Lines(static_cast<std::size_t>(Count), "Read(/s/1," + Property + ")");
    return Lines;
}

/// The session started and the key's keysym pressed and released.
std::vector<std::string> Struck(const std::string& Keysym)
{
    // TMutterKeyboard asks for PropertiesChanged before Start and the stroke, so a change that
    // follows at once is not missed by the later wait. Its flags keep both calls from being
    // repeated on the same keyboard.
    return {"Watch(/s/1)", "Start(/s/1)", "Keysym(/s/1," + Keysym + ",pressed)",
            "Keysym(/s/1," + Keysym + ",released)"};
}

TBusResult ErrorReply(const char* Name, const char* Message) { return TBusResult{bfErrorReply, 0, Name, Message}; }

/// Runs SetLedState(Key, bOn) on the fake's keyboard as the program does,
/// and gives back its error's message (empty where there is none), once the
/// keyboard has gone.
std::u16string Switch(TFakeRemoteDesktop& Bus, TKeyType Key, bool bOn)
{
    // Sources is declared before LockKeys, which is built from it, and so outlives it. Both go
    // when this function returns, which is why callers can expect Stop and Close in Bus.Calls
    // right after the call.
    TFakeKeyboardSources Sources;
    Sources.Wayland = true;
    Sources.Make = [&Bus](const std::string& /*Call*/) {
        std::u16string Why;
        std::unique_ptr<TLockKeyboard> Keyboard = OpenMutterKeyboard(Bus, Bus.Now() + RemoteDesktopBound, Why);
        // A failed opening becomes an error with a prefix that no expected message has, so it
        // cannot pass for a failure of the switch itself.
        if (!Keyboard)
            throw EKeyboardError(u"not opened: " + Why);
        return Keyboard;
    };
    TLinuxLockKeys LockKeys(Sources);
    return KeyboardErrorOf([&] { LockKeys.SetLedState(Key, bOn); });
}

struct TSwitchCase {
    const char* Name;
    TKeyType Key;
    bool bBefore;
    bool bOn;
    // Reads after the stroke that still give the old value: 2 without signals means the third read
    // is the first to show the new one. Where bSignals is set the change comes with the signal, so
    // 3 still ends at the second read.
    int ReadsBeforeChange;
    bool bSignals;
    std::vector<std::string> Calls;
};

void PrintTo(const TSwitchCase& Case, std::ostream* Out) { *Out << Case.Name; }

class MutterSwitchTest : public testing::TestWithParam<TSwitchCase> {};

TEST_P(MutterSwitchTest, StrikesOnlyWhereNeededAndWaitsForTheNewValue)
{
    const TSwitchCase& Case = GetParam();
    TFakeRemoteDesktop Bus;
    (Case.Key == ktCapsLock ? Bus.CapsLock : Bus.NumLock) = Case.bBefore;
    Bus.ReadsBeforeChange = Case.ReadsBeforeChange;
    Bus.bSignals = Case.bSignals;
    EXPECT_EQ(Switch(Bus, Case.Key, Case.bOn), u"");
    EXPECT_EQ(Case.Key == ktCapsLock ? Bus.CapsLock : Bus.NumLock, Case.bOn);
    EXPECT_EQ(Bus.Calls, Case.Calls);
}

// OnFromOff in full: 3 calls to open, 4 to watch, start, press and release, 1 read that sees the
// new value and 2 to close, 10 together. AlreadyOn has only the 5 of opening and closing, because
// the session is started for a stroke alone. A wait that times out is not an error: the loop just
// reads again.
INSTANTIATE_TEST_SUITE_P(
    Cases, MutterSwitchTest,
    testing::Values(
        TSwitchCase{"AlreadyOn", ktNumLock, true, true, 0, true, Join({Opened, Closed})},
        TSwitchCase{"AlreadyOff", ktNumLock, false, false, 0, true, Join({Opened, Closed})},
        TSwitchCase{"OnFromOff", ktNumLock, false, true, 0, true,
                    Join({Opened, Struck("0xff7f"), Reads("NumLockState"), Closed})},
        TSwitchCase{"OffFromOn", ktNumLock, true, false, 0, true,
                    Join({Opened, Struck("0xff7f"), Reads("NumLockState"), Closed})},
        // The property still shows the old value at first; its
        // PropertiesChanged wakes the wait.
        TSwitchCase{
            "SeenAtTheSignal", ktNumLock, false, true, 3, true,
            Join({Opened, Struck("0xff7f"), Reads("NumLockState"), {"WaitForSignal"}, Reads("NumLockState"), Closed})},
        // No signal: the property is read again after each interval.
        TSwitchCase{"SeenAtALaterRead", ktNumLock, true, false, 2, false,
                    Join({Opened,
                          Struck("0xff7f"),
                          Reads("NumLockState"),
                          {"WaitForSignal"},
                          Reads("NumLockState"),
                          {"WaitForSignal"},
                          Reads("NumLockState"),
                          Closed})},
        TSwitchCase{"CapsLock", ktCapsLock, false, true, 0, true,
                    Join({Opened, Reads("CapsLockState"), Struck("0xffe5"), Reads("CapsLockState"), Closed})},
        TSwitchCase{"CapsLockAlreadyOff", ktCapsLock, false, false, 0, true,
                    Join({Opened, Reads("CapsLockState"), Closed})}),
    [](const testing::TestParamInfo<TSwitchCase>& Info) { return std::string(Info.param.Name); });

struct TFailureCase {
    const char* Name;
    TKeyType Key;
    std::function<void(TFakeRemoteDesktop&)> Set;
    std::u16string Error;
    std::vector<std::string> Calls;
};

void PrintTo(const TFailureCase& Case, std::ostream* Out) { *Out << Case.Name; }

class MutterFailureTest : public testing::TestWithParam<TFailureCase> {};

TEST_P(MutterFailureTest, SaysWhatFailedAndStillStopsAndCloses)
{
    const TFailureCase& Case = GetParam();
    TFakeRemoteDesktop Bus;
    Case.Set(Bus);
    EXPECT_EQ(Switch(Bus, Case.Key, true), Case.Error);
    EXPECT_EQ(Bus.Calls, Case.Calls);
}

// ScrollLock: Read throws on the null property before it makes a call, and IsOn, Put and Reach all
// begin with Read, so nothing lies between opening and closing in the expected list.
INSTANTIATE_TEST_SUITE_P(
    Cases, MutterFailureTest,
    testing::Values(
        TFailureCase{"KeysymNotAnswered", ktNumLock,
                     [](TFakeRemoteDesktop& Bus) {
                         // Check throws at the press, so the release is not sent and is absent
                         // from the calls. The 10 seconds in the message is RemoteDesktopBound in
                         // words, not a measured time.
                         Bus.Fails["Keysym"] = TBusResult{bfTimedOut, ETIMEDOUT, {}, {}};
                     },
                     u"GNOME's RemoteDesktop failed at NotifyKeyboardKeysym (pressed): no answer within 10 seconds",
                     Join({Opened, {"Watch(/s/1)", "Start(/s/1)", "Keysym(/s/1,0xff7f,pressed)"}, Closed})},
        TFailureCase{"ServiceGoneBeforeStart", ktNumLock,
                     [](TFakeRemoteDesktop& Bus) {
                         // The same error name gives only "not offered" while opening; once a
                         // keyboard exists, Check tells name and message in full through Reason.
                         Bus.Fails["Start"] =
                             ErrorReply("org.freedesktop.DBus.Error.ServiceUnknown", "The name is not activatable");
                     },
                     u"GNOME's RemoteDesktop failed at Start: org.freedesktop.DBus.Error.ServiceUnknown: The name is "
                     u"not activatable",
                     Join({Opened, {"Watch(/s/1)", "Start(/s/1)"}, Closed})},
        TFailureCase{"ServiceGoneWhileWaiting", ktNumLock,
                     [](TFakeRemoteDesktop& Bus) {
                         // One stale read is needed to reach the wait at all, as a first read with
                         // the new value would end the switch.
                         Bus.ReadsBeforeChange = 1;
                         // Only bfTimedOut is tolerated from the wait; this failure goes to Check.
                         // With an empty Message, Reason falls back on the system's words for
                         // ECONNRESET.
                         Bus.Fails["WaitForSignal"] = TBusResult{bfSystem, ECONNRESET, {}, {}};
                     },
                     u"GNOME's RemoteDesktop failed at waiting for its session's PropertiesChanged: Connection reset "
                     u"by peer",
                     Join({Opened, Struck("0xff7f"), Reads("NumLockState"), {"WaitForSignal"}, Closed})},
        // The peer's text is shown with its controls made harmless.
        TFailureCase{"ErrorReplyWithControls", ktNumLock,
                     [](TFakeRemoteDesktop& Bus) {
                         // The escape, carriage return and line feed each become one question
                         // mark; the printable [2J after the escape stays.
                         Bus.Fails["Keysym"] =
                             ErrorReply("org.freedesktop.DBus.Error.Failed", "Not started\x1b[2J\r\nline two");
                     },
                     u"GNOME's RemoteDesktop failed at NotifyKeyboardKeysym (pressed): "
                     u"org.freedesktop.DBus.Error.Failed: Not started?[2J??line two",
                     Join({Opened, {"Watch(/s/1)", "Start(/s/1)", "Keysym(/s/1,0xff7f,pressed)"}, Closed})},
        TFailureCase{"PropertyNotABoolean", ktNumLock,
                     [](TFakeRemoteDesktop& Bus) {
                         // The opening reads the same property, and that read must succeed or no
                         // keyboard would come of it; 3 lets the calls of the opening pass. The
                         // next real read is the one after the stroke, since the query before it
                         // is answered from FUnread.
                         Bus.FailAfter = Opened.size();
                         Bus.Fails["Read"] = TBusResult{bfWrongType, 0, {}, "v holding u"};
                     },
                     u"GNOME's RemoteDesktop failed at reading NumLockState: a reply of type v holding u",
                     Join({Opened, Struck("0xff7f"), Reads("NumLockState"), Closed})},
        TFailureCase{"ReadAfterTheStrokeNotAnswered", ktNumLock,
                     [](TFakeRemoteDesktop& Bus) {
                         // 3 calls of opening and 4 of the stroke make 7, so the failure falls on
                         // the eighth call, the first read after the release.
                         Bus.FailAfter = Opened.size() + Struck("0xff7f").size();
                         Bus.Fails["Read"] = TBusResult{bfTimedOut, ETIMEDOUT, {}, {}};
                     },
                     u"GNOME's RemoteDesktop failed at reading NumLockState: no answer within 10 seconds",
                     Join({Opened, Struck("0xff7f"), Reads("NumLockState"), Closed})},
        TFailureCase{"ScrollLock", ktScrollLock, [](TFakeRemoteDesktop& /*Bus*/) {},
                     u"GNOME's RemoteDesktop tells no Scroll Lock state, so Brimsel cannot switch Scroll Lock in a "
                     u"GNOME session without /dev/uinput",
                     Join({Opened, Closed})}),
    [](const testing::TestParamInfo<TFailureCase>& Info) { return std::string(Info.param.Name); });

// A key that the session takes but that never changes the state: struck
// once, read until the run's bound and not a moment past it, then the error.
TEST(MutterKeyboard, GivesUpAtTheDeadlineWhenTheStateNeverComes)
{
    TFakeRemoteDesktop Bus;
    Bus.bIgnoresKeysyms = true;
    const TRemoteDesktopCalls::TDeadline Deadline = Bus.Now() + RemoteDesktopBound;
    EXPECT_EQ(Switch(Bus, ktNumLock, true),
              u"Num Lock did not turn on in GNOME's RemoteDesktop within 10 seconds of the run's start (NumLockState "
              u"still false)");
    // One Step of the fake's clock is allowed over the deadline. Each wait is cut to the nearer of
    // 100 ms from now and the deadline, and the time is checked after a read that still gives the
    // old value, so a last full interval does not carry the loop past the bound.
    EXPECT_LE(Bus.Now(), Deadline + Bus.Step);
    const std::vector<std::string> Head = Join({Opened, Struck("0xff7f")});
    // Head has 7 calls and Closed 2, so at least one read or wait must lie between. As an ASSERT
    // it also keeps the iterator ranges below inside the list.
    ASSERT_GT(Bus.Calls.size(), Head.size() + Closed.size());
    EXPECT_EQ(std::vector<std::string>(Bus.Calls.begin(), Bus.Calls.begin() + static_cast<long>(Head.size())), Head);
    EXPECT_EQ(std::vector<std::string>(Bus.Calls.end() - 2, Bus.Calls.end()), Closed);
    // Between them only reads and waits: the key is never struck again.
    for (std::size_t I = Head.size(); I + 2 < Bus.Calls.size(); ++I)
        EXPECT_TRUE(Bus.Calls[I] == "Read(/s/1,NumLockState)" || Bus.Calls[I] == "WaitForSignal") << Bus.Calls[I];
}

struct TOpenCase {
    const char* Name;
    const char* Call;  // the call that fails
    TBusResult Failure;
    std::u16string Why;
    // Stop is expected only where the failing call is the property read: before that no keyboard
    // has taken a session over, and OpenMutterKeyboard closes the connection itself.
    std::vector<std::string> Calls;
};

void PrintTo(const TOpenCase& Case, std::ostream* Out) { *Out << Case.Name; }

class OpenMutterKeyboardTest : public testing::TestWithParam<TOpenCase> {};

TEST_P(OpenMutterKeyboardTest, GivesNoKeyboardAndWhyWhereTheWayCannotBeUsed)
{
    const TOpenCase& Case = GetParam();
    TFakeRemoteDesktop Bus;
    Bus.Fails[Case.Call] = Case.Failure;
    std::u16string Why;
    EXPECT_EQ(OpenMutterKeyboard(Bus, Bus.Now() + RemoteDesktopBound, Why), nullptr);
    EXPECT_EQ(Why, Case.Why);
    EXPECT_EQ(Bus.Calls, Case.Calls);
}

// ENOMEDIUM has a text of its own, where ENOENT falls to the system's words. ServiceUnknown is
// told as plain "not offered"; UnknownMethod and InvalidArgs add the step and the bus's message,
// because the service was there but the method or property was not. A timeout or a general Failed
// says neither, so only the step and the reason are given. The escape and bell bytes come out as
// question marks.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenMutterKeyboardTest,
    testing::Values(
        TOpenCase{"NoLibsystemd",
                  "OpenUserBus",
                  TBusResult{bfNoLibrary, 0, {}, "libsystemd.so.0: cannot open shared object file"},
                  u"libsystemd not loadable: libsystemd.so.0: cannot open shared object file",
                  {"OpenUserBus", "Close"}},
        TOpenCase{"NoSessionBus",
                  "OpenUserBus",
                  TBusResult{bfNoBus, ENOENT, {}, {}},
                  u"no session bus: No such file or directory",
                  {"OpenUserBus", "Close"}},
        TOpenCase{"NoBusNamed",
                  "OpenUserBus",
                  TBusResult{bfNoBus, ENOMEDIUM, {}, {}},
                  u"no session bus (neither DBUS_SESSION_BUS_ADDRESS nor XDG_RUNTIME_DIR is set)",
                  {"OpenUserBus", "Close"}},
        TOpenCase{"NotOffered",
                  "CreateSession",
                  ErrorReply("org.freedesktop.DBus.Error.ServiceUnknown",
                             "The name org.gnome.Mutter.RemoteDesktop was not provided by any .service files"),
                  u"not offered",
                  {"OpenUserBus", "CreateSession", "Close"}},
        TOpenCase{"NoCreateSession",
                  "CreateSession",
                  ErrorReply("org.freedesktop.DBus.Error.UnknownMethod", "No such method"),
                  u"not offered in this version (CreateSession: org.freedesktop.DBus.Error.UnknownMethod: No such "
                  u"method)",
                  {"OpenUserBus", "CreateSession", "Close"}},
        // mutter before 40, whose sessions have no lock properties: GDBus
        // says so as invalid arguments.
        TOpenCase{"NoLockProperty", "Read",
                  ErrorReply("org.freedesktop.DBus.Error.InvalidArgs",
                             "No such property \xe2\x80\x9cNumLockState\xe2\x80\x9d"),
                  u"not offered in this version (NumLockState: org.freedesktop.DBus.Error.InvalidArgs: No such "
                  u"property \u201cNumLockState\u201d)",
                  Join({Opened, Closed})},
        TOpenCase{"CreateSessionNotAnswered",
                  "CreateSession",
                  TBusResult{bfTimedOut, ETIMEDOUT, {}, {}},
                  u"CreateSession: no answer within 10 seconds",
                  {"OpenUserBus", "CreateSession", "Close"}},
        TOpenCase{"CreateSessionRefused",
                  "CreateSession",
                  ErrorReply("org.freedesktop.DBus.Error.Failed", "Session creation inhibited\x1b]0;x\x07"),
                  u"CreateSession: org.freedesktop.DBus.Error.Failed: Session creation inhibited?]0;x?",
                  {"OpenUserBus", "CreateSession", "Close"}},
        TOpenCase{"LockPropertyNotABoolean", "Read", TBusResult{bfWrongType, 0, {}, "v holding s"},
                  u"NumLockState: a reply of type v holding s", Join({Opened, Closed})}),
    [](const testing::TestParamInfo<TOpenCase>& Info) { return std::string(Info.param.Name); });

TEST(OpenMutterKeyboard, KeepsTheSessionUntilTheKeyboardGoes)
{
    TFakeRemoteDesktop Bus;
    // A marker text: Why is written on failure only, so it has to survive a successful opening.
    std::u16string Why = u"untouched";
    std::unique_ptr<TLockKeyboard> Keyboard = OpenMutterKeyboard(Bus, Bus.Now() + RemoteDesktopBound, Why);
    ASSERT_NE(Keyboard, nullptr);
    EXPECT_EQ(Why, u"untouched");
    EXPECT_EQ(Bus.Calls, Opened);
    // Bus is declared before Keyboard and must outlive it, because the keyboard holds a reference
    // to it and calls it from the destructor.
    Keyboard.reset();
    EXPECT_EQ(Bus.Calls, Join({Opened, Closed}));
}

}  // namespace
