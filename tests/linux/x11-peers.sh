# Shared by the X11 end-to-end scripts (sourced): the fixture's server as the
# session, how a test fails, and the lock indicators as `xset q`, a peer
# independent of Brimsel, shows them.

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# indicator NAME: on or off, as `xset q` shows the indicator NAME (Num Lock, Caps Lock).
indicator() {
    xset q | grep -o "$1: *o[nf]*" | awk '{print $NF}'
}

# use_fixture DIR: the X server the fixture in DIR started becomes the
# session (DISPLAY), and its keymap's name is in $Keymap. Not a Wayland
# session: run from a Wayland desktop, the tests would reach its compositor.
use_fixture() {
    DISPLAY=$(cat "$1/display")
    export DISPLAY
    unset WAYLAND_DISPLAY XDG_SESSION_TYPE
    Keymap=$(cat "$1/keymap")
}
