#!/usr/bin/env bash
# The bash completion of zentravo-cli, driven as bash drives it: the words of
# a command line in COMP_WORDS, the function "complete -p zentravo-cli" names
# called, COMPREPLY checked. Once with the file sourced alone, once loaded by
# the bash-completion package on the first Tab, as a user's shell loads it.
usage="usage: completion_test.sh COMPLETION_FILE ZENTRAVO_CLI"
here=$(cd "$(dirname "$0")" && pwd)
source "$here/help_options.sh"
export LC_ALL=C

# Expect EXPECTED WORD...: the last word is the one completed; EXPECTED is the
# completions sorted and joined by "|".
Expect() {
  local expected=$1 got
  shift
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  "$function" zentravo-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort | paste -sd '|')
  if [ "$got" != "$expected" ]; then
    printf '%s: [%s]\n  expected [%s]\n  got      [%s]\n' "$mode" "$*" "$expected" "$got" >&2
    failures=$((failures + 1))
  fi
}

# The options offered after "-" in the words given.
Offered() {
  COMP_WORDS=("$@" -)
  COMP_CWORD=$#
  COMPREPLY=()
  "$function" zentravo-cli - "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | grep -vx -- --help
}

SameOptions() {  # what, the helps' options, the offered ones
  local missing extra
  missing=$(Missing "$2" "$3")
  extra=$(Missing "$3" "$2")
  [ -z "$missing$extra" ] && return
  echo "$mode: $1: not offered: $missing; offered, not in --help: $extra" >&2
  failures=$((failures + 1))
}

Cases() {
  failures=0
  function=$(complete -p zentravo-cli | sed -nE 's/.*-F ([^ ]+) .*/\1/p')
  [ -n "$function" ] || { echo "$mode: no completion function" >&2; return 1; }
  cd "$work/files" || return
  local all_files="a b.mkv|also a folder|clip.mp4|clips" folders="also a folder|clips"
  local ps3='Sony PS3 HD 1080p (*.mp4)|Sony PS3 HD 720p Movie (*.mp4)|Sony PS3 NTSC H264 Movie  (*.mp4)|Sony PS3 PAL H264 Movie (*.mp4)'
  local psp='Sony PSP MPEG-4 H264 Movie (*.mp4)|Sony PSP MPEG-4 Movie (*.mp4)|Sony PSP TV Out (*.mp4)'
  # Commands and options.
  Expect "convert" zentravo-cli con
  Expect "clear|convert|dvd|options|slurm" zentravo-cli ""
  Expect "status" zentravo-cli slurm st
  Expect "--overwrite" zentravo-cli convert a.mkv --ov
  Expect "convert|list" zentravo-cli dvd ""
  Expect "--no-video" zentravo-cli dvd convert clips --no
  Expect "--profiles" zentravo-cli --pro
  Expect "" zentravo-cli convert -- --o
  # Profile titles and groups, as typed bare, escaped or in quotes.
  Expect "MPEG-4 Movie (*.mp4)" zentravo-cli convert --profile MPEG
  Expect "$ps3" zentravo-cli options --profile 'Sony\ PS3\ '
  Expect "Sony PS3 NTSC H264 Movie  (*.mp4)" zentravo-cli convert --profile '"Sony PS3 N'
  Expect "$psp" zentravo-cli dvd convert clips --titles 1 --profile "'Sony PSP"
  Expect "" zentravo-cli convert --profile Nothing
  Expect "audio_a|mp4_v|ps3_v|psp_v|pspolder_v|psptv_v" zentravo-cli convert --category ""
  Expect "ps3_v|psp_v|pspolder_v|psptv_v" zentravo-cli options --category ps
  # Files, folders, values.
  Expect "$all_files" zentravo-cli convert --profile x ""
  Expect "a b.mkv" zentravo-cli options 'a\ '
  Expect "$folders" zentravo-cli convert --out ""
  Expect "clips" zentravo-cli convert --out = cl
  Expect "$folders" zentravo-cli dvd list ""
  Expect "clips" zentravo-cli dvd convert clips --plugin-dir cl
  Expect "" zentravo-cli convert --quality ""
  Expect "$all_files" zentravo-cli -i ""
  Expect "warning" zentravo-cli -i clip.mp4 -loglevel w
  # Each command offers the options its --help lists; "convert" and "dvd
  # convert" also those of "options", which their help refers to.
  local dialog
  dialog=$(zentravo-cli options --help | HelpOptions)
  SameOptions options "$dialog" "$(Offered zentravo-cli options)"
  SameOptions convert "$(zentravo-cli convert --help | HelpOptions)"$'\n'"$dialog" "$(Offered zentravo-cli convert)"
  SameOptions dvd "$(zentravo-cli dvd --help | HelpOptions)"$'\n'"$dialog" \
    "$(Offered zentravo-cli dvd list x; Offered zentravo-cli dvd convert x)"
  SameOptions clear "" "$(Offered zentravo-cli clear)"
  Expect "--slurm|--slurm-opt" zentravo-cli convert a.mkv --slu
  local extra
  extra=$(Missing "$(Offered zentravo-cli)" "$(zentravo-cli --help | HelpOptions)")
  [ -z "$extra" ] || { echo "$mode: offered, not in --help: $extra" >&2; failures=$((failures + 1)); }
  return $((failures > 0))
}

if [ "${1:-}" = --cases ]; then
  mode=$2 work=$3 completion=$4
  if [ "$mode" = alone ]; then
    # shellcheck source=/dev/null
    source "$completion"
  else
    source /usr/share/bash-completion/bash_completion
    # What the first Tab on an unknown command runs.
    default=$(complete -p -D | sed -nE 's/.*-F ([^ ]+) .*/\1/p')
    COMP_WORDS=(zentravo-cli "") COMP_CWORD=1
    "$default" zentravo-cli "" zentravo-cli
  fi
  Cases
  exit
fi

completion=$(realpath "${1:?$usage}") cli=$(realpath "${2:?$usage}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/files/also a folder" "$work/files/clips" "$work/user/completions"
touch "$work/files/a b.mkv" "$work/files/clip.mp4"
ln -s "$completion" "$work/user/completions/zentravo-cli"
PATH="$(dirname "$cli"):$PATH"
export PATH
status=0
for mode in alone loader; do
  BASH_COMPLETION_USER_DIR=$work/user bash --norc --noprofile "$0" --cases "$mode" "$work" "$completion" || status=1
done
[ "$status" -eq 0 ] && echo "zentravo-cli completes as expected"
exit "$status"
