# Sourced by the tests of this folder: the option words of a text.
# HelpOptions < TEXT: each word such as -i, -loglevel or --keep-aspect once,
# sorted; "built-in", "MPEG-4" and "0-512" are none.
HelpOptions() {
  grep -oE '(^|[^[:alnum:]-])--?[a-z][a-z0-9-]*' | sed -E 's/^[^-]+//' | sort -u
}

# The words of the first list (one a line) missing from the second, on one
# line.
Missing() {
  comm -23 <(sort -u <<<"$1") <(sort -u <<<"$2") | sed '/^$/d' | paste -sd ' '
}
