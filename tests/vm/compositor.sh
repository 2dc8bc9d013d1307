# Sourced by the guest scripts that need a Wayland session (wayland-test,
# bench/wayland-guest): the test's own keyboard, driven as a coprocess, and a
# compositor started with it. The sourcing script defines fail MESSAGE, Work
# (a directory of its own) and Bound (the seconds any wait may take).
# weston runs as root on tty2 with its DRM back end (the guest needs a
# display device); sway, cage and phoc, built on wlroots, which refuses root,
# as nobody under seatd with its headless back end and libinput. GNOME's and KDE's compositors (mutter,
# gnome-shell, kwin) run as a user of the test's own in a logind session on
# tty2 with their DRM back ends, in a guest booted with systemd
# (run-in-vm --systemd --display).
# shellcheck shell=bash
# Work and Bound are the sourcing script's; Session, Runtime and Started are for it.
# shellcheck disable=SC2154,SC2034

# wait_for WHAT TEST...: runs TEST until it succeeds, for at most $Bound s.
wait_for() {
    local What=$1
    shift
    local Deadline=$((SECONDS + Bound))
    until "$@"; do
        [ "$SECONDS" -lt "$Deadline" ] || fail "no $What within $Bound s"
        sleep 0.1
    done
}

# start_keyboard TEST_KEYBOARD: the test's keyboard (tests/vm/test_keyboard.cpp),
# made before the compositor, since weston does not start without one.
start_keyboard() {
    coproc Keyboard { "$1" 2>"$Work/keyboard.log"; }
    local Made
    read -r -t 10 Made <&"${Keyboard[0]}" || fail "the test keyboard did not start"
    [ "$Made" = "ok made" ] || fail "the test keyboard: $Made"
}

# ask COMMAND...: one command to the test keyboard, which must answer ok.
ask() {
    echo "$*" >&"${Keyboard[1]}"
    local Answer
    read -r -t $((Bound + 10)) Answer <&"${Keyboard[0]}" || fail "the test keyboard did not answer '$*'"
    [[ $Answer == ok* ]] || fail "$*: $Answer"
    echo "  test keyboard: $* -> $Answer"
}

# start_compositor weston|sway|cage|phoc|mutter|gnome-shell|kwin: starts it and waits for its sockets; sets
# Runtime (its runtime directory), Session (the environment a client of it
# needs, as NAME=VALUE words) and what stop_compositor stops.
start_compositor() {
    Session=()
    Started=$1
    case $1 in
    weston)
        Runtime=$Work/runtime
        mkdir -m 700 "$Runtime"
        XDG_RUNTIME_DIR=$Runtime weston --tty=2 --backend=drm-backend.so --use-pixman --socket=brimsel-test \
            --idle-time=0 --log="$Work/weston.log" >"$Work/weston-output.log" 2>&1 &
        Server=$!
        wait_for "weston socket" test -S "$Runtime/brimsel-test"
        Session=(XDG_RUNTIME_DIR="$Runtime" WAYLAND_DISPLAY=brimsel-test)
        ;;
    sway)
        # sway reads its configuration as that user.
        chmod 755 "$Work"
        : >"$Work/sway.config"
        start_wlroots sway -c "$Work/sway.config"
        wait_for "sway sockets" sway_sockets
        Session=(XDG_RUNTIME_DIR="$Runtime" WAYLAND_DISPLAY="${Display##*/}" SWAYSOCK="$Ipc")
        ;;
    cage)
        # cage runs one client for as long as the session lasts.
        start_wlroots cage -- sleep 100000
        wait_for "cage socket" display_socket
        Session=(XDG_RUNTIME_DIR="$Runtime" WAYLAND_DISPLAY="${Display##*/}")
        ;;
    phoc)
        start_wlroots phoc
        wait_for "phoc socket" display_socket
        Session=(XDG_RUNTIME_DIR="$Runtime" WAYLAND_DISPLAY="${Display##*/}")
        ;;
    mutter) start_session mutter --wayland --display-server --no-x11 ;;
    gnome-shell)
        # Under TCG the code that Mesa's llvmpipe compiles for GNOME Shell's
        # drawing dies with SIGSEGV a minute after start-up on QEMU's "max"
        # processor, and the shell with it; on the Nehalem one it lives (the
        # guest's run-in-vm --cpu=Nehalem). softpipe, which compiles
        # nothing, draws too slowly there for the program's 10 s bound.
        [ "$(grep -c -w avx /proc/cpuinfo)" -eq 0 ] ||
            fail "GNOME Shell's guest needs a processor without AVX (run-in-vm --cpu=Nehalem)"
        # Unsafe mode lets the test read the shell's top bar through
        # org.gnome.Shell.Eval.
        start_session gnome-shell --wayland --display-server --no-x11 --unsafe-mode
        ;;
    kwin)
        # KWin writes its lights to a keyboard only where they change, and
        # the kernel sets every keyboard's lights to the console's when one
        # is made, so under KWin the test keyboard's light is taken out of
        # the console's hands: it then shows what KWin last wrote.
        test_keyboard_trigger none
        start_session kwin_wayland --drm --no-lockscreen --no-global-shortcuts --no-kactivities
        ;;
    *) fail "unknown compositor $1" ;;
    esac
}

# start_wlroots COMMAND...: a compositor built on wlroots, which refuses
# root, started as nobody under seatd with its headless back end and
# libinput, drawing with pixman; sets Runtime, Server and Seatd.
start_wlroots() {
    local User=nobody Uid
    Uid=$(id -u "$User")
    Runtime=/run/user/$Uid
    mkdir -p "$Runtime" "$Work/home"
    chown "$User" "$Runtime" "$Work/home"
    chmod 700 "$Runtime"
    seatd -u "$User" >"$Work/seatd.log" 2>&1 &
    Seatd=$!
    wait_for "seatd socket" test -S /run/seatd.sock
    setpriv --reuid="$Uid" --regid="$(id -g "$User")" --clear-groups \
        env -i PATH=/usr/bin:/bin HOME="$Work/home" XDG_RUNTIME_DIR="$Runtime" LIBSEAT_BACKEND=seatd \
        WLR_BACKENDS=headless,libinput WLR_RENDERER=pixman "$@" >"$Work/$1.log" 2>&1 &
    Server=$!
}

# test_keyboard_trigger TRIGGER: the light trigger of the test keyboard's Num
# Lock light: kbd-numlock, the kernel's default, sets it to the foreground
# terminal's flags whenever they change or a keyboard is made, and at once;
# none leaves it to what the compositor writes (and turns it off).
test_keyboard_trigger() {
    local Led
    for Led in /sys/class/leds/*::numlock; do
        [ "$(cat "$Led/device/name" 2>/dev/null)" != "Brimsel test keyboard" ] || echo "$1" >"$Led/trigger" ||
            fail "cannot set the trigger of $Led to $1"
    done
}

# The user a desktop session is started for, made in the guest's own /etc.
SessionUser=brimsel-desktop

# start_session COMMAND...: COMMAND as SessionUser in a logind session on
# tty2, made the active one, as a display manager would start it; waits for
# the session and the compositor's socket.
start_session() {
    [ -n "${BRIMSEL_VM_SYSTEMD:-}" ] || fail "a desktop session needs the guest booted with systemd (run-in-vm --systemd)"
    id "$SessionUser" >/dev/null 2>&1 || useradd --create-home --shell /bin/bash "$SessionUser" ||
        fail "cannot add the user $SessionUser"
    local Uid
    Uid=$(id -u "$SessionUser")
    Runtime=/run/user/$Uid
    wait_for "logind on the system bus" quietly busctl status org.freedesktop.login1
    systemd-run --quiet --unit=brimsel-session --property=PAMName=login --property=User="$SessionUser" \
        --property=TTYPath=/dev/tty2 --property=StandardInput=tty --property=StandardOutput=file:"$Work/session.log" \
        --setenv=XDG_SESSION_TYPE=wayland --setenv=XDG_SESSION_CLASS=user \
        --setenv=DBUS_SESSION_BUS_ADDRESS=unix:path="$Runtime/bus" "$@" || fail "systemd-run did not start the session"
    chvt 2 || fail "chvt 2 failed"
    wait_for "active logind session of $SessionUser on tty2" session_active
    wait_for "compositor socket $Runtime/wayland-0 (the session's log: $Work/session.log)" test -S "$Runtime/wayland-0"
    Session=(XDG_RUNTIME_DIR="$Runtime" WAYLAND_DISPLAY=wayland-0 XDG_SESSION_TYPE=wayland)
    SessionUnit=brimsel-session
    # Under TCG these compositors spend tens of seconds starting up, busy
    # beyond the program's bound; the cases begin once a round trip is
    # answered within a second.
    wait_for "a round trip answered within 1 s on $Runtime/wayland-0" round_trip "$Runtime/wayland-0"
}

# warm_up COMMAND...: under GNOME's compositors, COMMAND (a program that
# makes a keyboard) once in the session, before anything is judged or timed,
# and how it ended. Under TCG mutter spends seconds on the first keyboard a
# client makes after its start-up (7 to 11 s seen, against 0.6 s for each
# later one), close to the program's 10 s bound for one step; on a real
# machine it is a matter of milliseconds. Elsewhere nothing.
warm_up() {
    case $Started in
    mutter | gnome-shell)
        local Status=0 Start=${EPOCHREALTIME/./}
        env -i PATH=/usr/bin:/bin "${Session[@]}" "$@" </dev/null >/dev/null 2>&1 || Status=$?
        echo "  before the cases, ${*##*/}: status $Status, $(((${EPOCHREALTIME/./} - Start) / 1000)) ms"
        ;;
    esac
}

# quietly COMMAND...: COMMAND with its output dropped.
# shellcheck disable=SC2317  # called through wait_for
quietly() { "$@" >/dev/null 2>&1; }

# round_trip SOCKET [PREFIX...]: whether the compositor at SOCKET answers a
# round trip within a second, one that asks for its globals as Brimsel's
# does, asked by python3 run through PREFIX (such as setpriv's, as another
# user).
# shellcheck disable=SC2317  # called through wait_for
round_trip() {
    "${@:2}" python3 - "$1" <<'PYTHON'
import socket, struct, sys
Connection = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
Connection.settimeout(1)
try:
    Connection.connect(sys.argv[1])
    Connection.sendall(struct.pack("=IIIIII", 1, 12 << 16 | 1, 2, 1, 12 << 16, 3))
    Received = b""
    while True:
        Received += Connection.recv(4096)
        while len(Received) >= 8:
            Object, Word = struct.unpack_from("=II", Received)
            if Object == 3:
                sys.exit(0)
            Received = Received[Word >> 16:]
except OSError:
    sys.exit(1)
PYTHON
}

# session_active: whether SessionUser's session on tty2 is the active one.
# shellcheck disable=SC2317  # called through wait_for
session_active() {
    local Id
    Id=$(loginctl list-sessions --no-legend | awk -v User="$SessionUser" '$3 == User { print $1; exit }')
    [ -n "$Id" ] && [ "$(loginctl show-session "$Id" --property=State --value)" = active ] &&
        [ "$(loginctl show-session "$Id" --property=TTY --value)" = tty2 ]
}

# sway_sockets: whether sway's IPC and display sockets are there; sets Ipc and Display.
# shellcheck disable=SC2317  # called through wait_for
sway_sockets() {
    Ipc=$(find "$Runtime" -maxdepth 1 -name 'sway-ipc.*.sock' -print -quit)
    Display=$(find "$Runtime" -maxdepth 1 -name 'wayland-*' ! -name '*.lock' -print -quit)
    [ -S "$Ipc" ] && [ -S "$Display" ]
}

# display_socket: whether the compositor's display socket is there; sets Display.
# shellcheck disable=SC2317  # called through wait_for
display_socket() {
    Display=$(find "$Runtime" -maxdepth 1 -name 'wayland-*' ! -name '*.lock' -print -quit)
    [ -S "$Display" ]
}

# stop_compositor: stops what start_compositor started.
stop_compositor() {
    if [ -n "${SessionUnit:-}" ]; then
        systemctl stop "$SessionUnit" 2>/dev/null || true
        return
    fi
    kill "$Server" 2>/dev/null || true
    wait "$Server" 2>/dev/null || true
    [ -z "${Seatd:-}" ] || { kill "$Seatd" 2>/dev/null || true; }
}
