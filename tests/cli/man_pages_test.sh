#!/usr/bin/env bash
# The man pages render without a warning and name their program, and they
# list the options each --help lists, command by command, and no other: a
# new option without its entry, or an entry of an option gone, fails.
set -euo pipefail
usage="usage: man_pages_test.sh MAN_DIR ZENTRAVO_CLI [ZENTRAVO]"
mandir=${1:?$usage} cli=${2:?$usage} window=${3:-}
source "$(dirname "$0")/help_options.sh"
failures=0
Fail() {
  echo "$*" >&2
  failures=$((failures + 1))
}

# The page as plain text, each line prefixed with its section and
# subsection: "COMMANDS|dvd convert|       --titles N[,N...]".
Sections() {
  groff -man -Tascii -rLL=250n -P-cbou "$1" 2>/dev/null |
    awk '/^[A-Z]/ { sh = $0; ss = ""; next }
         /^   [^ ]/ { ss = substr($0, 4); next }
         { print sh "|" ss "|" $0 }'
}
# The options the page names in the sections given (a regex of "SH|SS|").
PageOptions() {
  Sections "$1" | grep -E "^($2)" | sed -E 's/^[^|]*\|[^|]*\|//' | HelpOptions
}
# Every section but the examples (engine options of the classic language)
# and the references.
AllSections='(NAME|SYNOPSIS|DESCRIPTION|COMMANDS|ENGINE MODE|OPTIONS|EXIT STATUS|ENVIRONMENT|FILES)\|'

Same() {  # what, help's options, page's options
  local missing extra
  missing=$(Missing "$2" "$3")
  extra=$(Missing "$3" "$2")
  [ -z "$missing" ] || Fail "$1: --help lists what the man page does not: $missing"
  [ -z "$extra" ] || Fail "$1: the man page names what --help does not list: $extra"
}

pages=("$mandir/zentravo-cli.1")
[ -z "$window" ] || pages+=("$mandir/zentravo.1")
for page in "${pages[@]}"; do
  [ -f "$page" ] || { Fail "no man page $page"; continue; }
  # How Debian's lintian checks a page.
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || Fail "$page: $warnings"
  name=$(basename "$page" .1)
  [[ $(lexgrog "$page") == *": \"$name - "* ]] || Fail "$page: lexgrog finds no NAME line for $name"
  ! grep -q '@[A-Z_]*@' "$page" || Fail "$page: a placeholder was left unset"
done

# zentravo-cli: each command's page section against its own --help.
CommandHelp() { "$cli" "$@" --help; }
page=$mandir/zentravo-cli.1
dialog=$(CommandHelp options | HelpOptions)
Same "options" "$dialog" "$(PageOptions "$page" 'COMMANDS\|options\|')"
Same "convert" "$(CommandHelp convert | HelpOptions)" "$(PageOptions "$page" 'COMMANDS\|convert\|')"
Same "dvd" "$(CommandHelp dvd | HelpOptions)" "$(PageOptions "$page" 'COMMANDS\|dvd (list|convert)\|')"
Same "slurm" "$(CommandHelp slurm | HelpOptions)" "$(PageOptions "$page" 'COMMANDS\|slurm status\|')"
Same "clear" "$(CommandHelp clear | HelpOptions)" "$(PageOptions "$page" 'COMMANDS\|clear\|')"
# The main help shows the commands' lines too: all it lists is in the page,
# and the engine mode's and the lone options are in the main help.
main=$(CommandHelp | HelpOptions)
every=$(for command in options convert dvd slurm clear; do CommandHelp "$command"; done | HelpOptions)
missing=$(Missing "$main" "$(PageOptions "$page" "$AllSections")")
[ -z "$missing" ] || Fail "zentravo-cli: --help lists what the man page does not: $missing"
extra=$(Missing "$(PageOptions "$page" '(ENGINE MODE|OPTIONS)\|')" "$main")
[ -z "$extra" ] || Fail "zentravo-cli: the man page's main options are not in --help: $extra"
extra=$(Missing "$(PageOptions "$page" "$AllSections")" "$main"$'\n'"$every")
[ -z "$extra" ] || Fail "zentravo-cli: the man page names what no --help lists: $extra"

if [ -n "$window" ]; then
  Same "zentravo" "$("$window" --help | HelpOptions)" "$(PageOptions "$mandir/zentravo.1" "$AllSections")"
fi

[ "$failures" -eq 0 ] || exit 1
echo "the man pages list the options of --help"
