#!/usr/bin/env bash
# The translations are whole and current with the sources: lupdate run over
# the sources into a copy of each .ts finds no text the .ts lacks, and no
# message is left unfinished, vanished or obsolete.
set -euo pipefail
lupdate=${1:?usage: check_translations.sh lupdate source-dir}
source=${2:?usage: check_translations.sh lupdate source-dir}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
for ts in "$source"/translations/*.ts; do
  copy=$scratch/$(basename "$ts")
  cp "$ts" "$copy"
  # The options of update_translations (ui/CMakeLists.txt).
  (cd "$source" && "$lupdate" -silent ui shell profiles dvd -extensions cpp,h -no-obsolete -locations none \
    -tr-function-alias translate+=Translate,QT_TRANSLATE_NOOP+=ZV_TRANSLATE_NOOP -ts "$copy")
  if grep -nE 'type="(unfinished|vanished|obsolete)"' "$copy"; then
    echo "$(basename "$ts"): the messages above are not translated or no longer used; run update_translations" >&2
    status=1
  fi
  if ! cmp -s <(grep -c '<message>' "$ts") <(grep -c '<message>' "$copy"); then
    echo "$(basename "$ts"): lupdate finds another set of messages; run update_translations" >&2
    status=1
  fi
  # A translation keeps the source's placeholders and has a key (&) where the source has one.
  python3 - "$ts" <<'PYTHON' || status=1
import re, sys, xml.etree.ElementTree as tree
faults = []
for context in tree.parse(sys.argv[1]).getroot().iter("context"):
    for message in context.iter("message"):
        source, translation = message.findtext("source"), message.findtext("translation") or ""
        keys = lambda text: len(re.findall(r"&(?!&)", text))
        if sorted(re.findall(r"%\d", source)) != sorted(re.findall(r"%\d", translation)) or \
                min(keys(source), 1) != keys(translation):
            faults.append(f"{context.findtext('name')}: {source!r} -> {translation!r}")
if faults: print("\n".join(faults), file=sys.stderr)
sys.exit(1 if faults else 0)
PYTHON
done
exit $status
