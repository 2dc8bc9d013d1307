# Reading the rows of cases.txt, for the scripts that source this file:
# run_case, which runs one row, and check_unit_cases, which holds the table
# against the unit tests' own. Both need LC_ALL=C.UTF-8 for the \u escapes.

# The bytes of a text as lowercase hex, two digits a byte.
Hex() { od -An -v -tx1 | tr -d ' \n'; }

# printf turns \u escapes into UTF-8 only under a UTF-8 locale; without one the
# command lines would silently lose their non-ASCII text.
RequireUtf8Locale()
{
    [ "$(printf '%b' '\u00e9' | Hex)" = c3a9 ] || { echo "the C.UTF-8 locale is missing" >&2; return 1; }
}

# ParseCaseRow LINE: sets RowName, Mode, Outcome and Escaped (the command line
# as written between the bars) from a row NAME STDOUT OUTCOME |COMMAND LINE|,
# the shape CMakeLists.txt makes a test of; fails for any other line.
ParseCaseRow()
{
    [[ $1 =~ ^([A-Za-z0-9]+)\ +([a-z-]+)\ +([a-z-]+)\ +\|(.*)\|$ ]] || return 1
    # shellcheck disable=SC2034  # for the caller
    RowName=${BASH_REMATCH[1]} Mode=${BASH_REMATCH[2]} Outcome=${BASH_REMATCH[3]} Escaped=${BASH_REMATCH[4]}
}

# CommandLineHex ESCAPED: the command line as UTF-16 code units, four lowercase
# hex digits each, high byte first, as the launcher takes it.
CommandLineHex() { printf '%b' "$1" | iconv -f UTF-8 -t UTF-16BE | Hex; }
