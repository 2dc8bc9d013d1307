# Shared by the X11 end-to-end scripts (sourced): how a test fails, and the
# lock indicators as `xset q`, a peer independent of Brimsel, shows them.

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# indicator NAME: on or off, as `xset q` shows the indicator NAME (Num Lock, Caps Lock).
indicator() {
    xset q | grep -o "$1: *o[nf]*" | awk '{print $NF}'
}
