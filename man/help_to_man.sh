#!/bin/sh
# Writes a manual page from its template, with the OPTIONS part generated from the
# text that the program's --help prints, so that the page and --help never disagree.
# Usage: help_to_man.sh PROGRAM TEMPLATE OUTPUT VERSION
# In the template, a line "@OPTIONS@" becomes the options and "@VERSION@" the version.
# Read from --help: an option line starts with two spaces and a dash; its option part
# is the option words and their upper-case arguments up to two spaces or the first
# other word; deeper indented lines continue its description; an unindented line
# between options (a group's heading) becomes a paragraph; the rest (usage, exit
# status) is the template's to say.
set -eu
program=$1 template=$2 output=$3 version=$4
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
# A window program's --help needs no display; what it says on standard error on the
# way (Qt's notes about the environment) matters only when it fails.
help=$(QT_QPA_PLATFORM=offscreen "$program" --help 2>"$errors") || {
  echo "help_to_man.sh: $program --help failed:" >&2
  cat "$errors" >&2
  exit 1
}
options=$(printf '%s\n' "$help" | awk '
  function roff(s) {
    gsub(/\\/, "\\e", s)
    gsub(/-/, "\\-", s)
    return s
  }
  # A text line that groff cannot take for a request.
  function text(s) { return "\\&" roff(s) }
  function argument(w) { return w ~ /^[A-Z][A-Z0-9_]*([\/,.][A-Z0-9_.]*)*$/ }
  function flush() {
    if (option != "") { print ".TP"; print option; print text(description) }
    option = ""
  }
  /^  -/ {
    flush()
    if (pending != "" && seen) { print ".PP"; print text(pending) }
    pending = ""
    seen = 1
    line = substr($0, 3)
    split_at = index(line, "  ")
    head = split_at ? substr(line, 1, split_at - 1) : line
    rest = split_at ? substr(line, split_at) : ""
    n = split(head, words, " ")
    option = ""
    for (i = 1; i <= n; ++i) {
      w = words[i]
      if (w ~ /^-/) {
        comma = ""
        if (w ~ /,$/) { comma = ","; w = substr(w, 1, length(w) - 1) }
        option = option (option == "" ? "" : " ") "\\fB" roff(w) "\\fR" comma
      } else if (argument(w)) {
        option = option " \\fI" roff(w) "\\fR"
      } else {
        break
      }
    }
    description = ""
    for (; i <= n; ++i) description = description (description == "" ? "" : " ") words[i]
    sub(/^ +/, "", rest)
    if (rest != "") description = description (description == "" ? "" : " ") rest
    next
  }
  /^    / && option != "" {
    sub(/^ +/, "")
    description = description " " $0
    next
  }
  {
    flush()
    if ($0 ~ /^[^ ]/) pending = (pending == "" ? "" : pending " ") $0
    else pending = ""
  }
  END { flush() }
')
if [ -z "$options" ]; then
  echo "help_to_man.sh: no options found in $program --help" >&2
  exit 1
fi
options_file=$(mktemp)
trap 'rm -f "$errors" "$options_file"' EXIT
printf '%s\n' "$options" >"$options_file"
awk -v version="$version" -v options_file="$options_file" '
  $0 == "@OPTIONS@" { while ((getline line < options_file) > 0) print line; next }
  { gsub(/@VERSION@/, version); print }
' "$template" >"$output.tmp"
mv "$output.tmp" "$output"
