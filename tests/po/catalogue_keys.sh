#!/usr/bin/env bash
# Every text the programs look up (tr_text, tr_wide, the menus' wide_item
# and wide_popup, the fixed labels' ui_text and ui_label, and texts marked
# with text_key where they are looked up later, such as the column headers)
# must have an entry in every catalogue: a new text without a
# translation fails here instead of showing up in English on a Czech or
# German desktop.
#   catalogue_keys.sh SOURCE_DIR
set -euo pipefail
src=$1
pot=$(mktemp --suffix=.pot)
trap 'rm -f "$pot"' EXIT
shopt -s nullglob
xgettext -C --from-code=UTF-8 --keyword= --keyword=tr_text:1 --keyword=tr_wide:1 \
  --keyword=wide_item:2 --keyword=wide_popup:1 --keyword=ui_text:1 --keyword=ui_label:1 \
  --keyword=text_key:1 -o "$pot" "$src"/app/*.cpp "$src"/cli/*.cpp "$src"/gui/*.cpp 2>/dev/null
keys=$(grep -c '^msgid "' "$pot" || true)
# The header counts as one; a lookup list this short means the extraction broke.
[ "$keys" -gt 40 ] || { echo "only $keys texts found in the sources"; exit 1; }
status=0
for po in "$src"/po/*.po; do
  if msgcmp "$po" "$pot" 2>"$pot.err"; then
    echo "$(basename "$po"): every looked-up text has an entry"
  else
    grep -v 'this message is not used' "$pot.err" || true
    status=1
  fi
  rm -f "$pot.err"
done
exit $status
