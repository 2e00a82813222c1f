#!/usr/bin/env bash
# Fails when an include crosses the layers. The layers are the table
# cmake/layers.txt, which CMake reads too: each row names a library (or a
# program), the files below src/ it owns and the libraries it may use. Every
# file under src/ belongs to the row whose longest path matches it; a quoted
# include must name a header of the file's own row or of a library that row
# may use, directly or through the libraries it lists (the edges are
# transitive, as CMake's public links are). A file that no row owns, and an
# include of one, fail too. An include in angle brackets whose path a row
# owns (#include <widgets/fader.h>) is a project header and is checked the
# same way. Beside the table one rule stays: only the host layer
# (orvex_host, src/platform/host/) includes operating-system headers (SDL,
# POSIX, pthread, ALSA, X11, D-Bus).
#
#   tools/check-layers.sh [--table <file>] [<root>]
#
# <root> holds src/ (default: this repository); the table defaults to
# <root>/cmake/layers.txt.
set -euo pipefail

usage() {
  echo "usage: tools/check-layers.sh [--table <file>] [<root>]" >&2
  exit 2
}
TABLE=""
ROOT=""
while [[ $# -gt 0 ]]; do
  case "$1" in
    --table) [[ $# -ge 2 ]] || usage; TABLE=$2; shift 2 ;;
    -*) usage ;;
    *) [[ -z "$ROOT" ]] || usage; ROOT=$1; shift ;;
  esac
done
[[ -n "$ROOT" ]] || ROOT="$(dirname "$0")/.."
[[ -n "$TABLE" ]] || TABLE="$ROOT/cmake/layers.txt"
[[ -f "$TABLE" ]] || { echo "check-layers: no table $TABLE" >&2; exit 2; }
[[ -d "$ROOT/src" ]] || { echo "check-layers: no folder $ROOT/src" >&2; exit 2; }
TABLE=$(cd "$(dirname "$TABLE")" && pwd)/$(basename "$TABLE")
cd "$ROOT"

# The only library that may include operating-system headers.
OS_LIBRARY=orvex_host
OS_HEADERS='SDL|pthread\.h|unistd\.h|sys/|alsa/|X11/|netinet/|arpa/|dlfcn\.h|fcntl\.h|dirent\.h|poll\.h|termios\.h|ifaddrs\.h|net/|netdb\.h|sched\.h|semaphore\.h|spawn\.h|pwd\.h|grp\.h|syslog\.h|linux/|dbus/|xcb/'

# Every file under src/ (as "FILE <path>") and every include (as
# "<path>:<line>:<text>"), for the check below.
{
  find src -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.c' -o -name '*.inc' \) | sort | sed 's/^/FILE /'
  grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' src --include='*.h' --include='*.cpp' \
    --include='*.c' --include='*.inc' || true
} |
awk -v table="$TABLE" -v os="^<($OS_HEADERS)" -v os_library="$OS_LIBRARY" '
  function fail(text) { print text; bad = 1 }
  # A path of the table as a regular expression over paths below src/: a
  # folder ("x/") takes everything below it, "*" any characters but "/".
  function pattern_regex(p,   r) {
    r = p
    gsub(/[.+?()|^$\[\]{}]/, "\\\\&", r)
    gsub(/\*/, "[^/]*", r)
    if (p ~ /\/$/) return "^" r
    return "^" r "$"
  }
  # The row that owns a path below src/: its longest matching path wins.
  function owner(path,   i, best, who) {
    best = -1; who = ""
    for (i = 1; i <= npatterns; i++)
      if (length(pat[i]) > best && path ~ regex[i]) { best = length(pat[i]); who = patowner[i] }
    return who
  }
  # Marks in reach[name, x] every library that name may use.
  function visit(name, from,   i, list, n) {
    n = split(uses[from], list, " ")
    for (i = 1; i <= n; i++) {
      if (list[i] == name) { print table ": " name " reaches itself"; bad = 1; continue }
      if ((name, list[i]) in reach) continue
      reach[name, list[i]] = 1
      visit(name, list[i])
    }
  }
  BEGIN {
    bad = 0; nrows = 0; npatterns = 0
    while ((getline line < table) > 0) {
      lineno++
      sub(/^[[:space:]]+/, "", line); sub(/[[:space:]]+$/, "", line)
      if (line == "" || line ~ /^#/) continue
      if (line !~ /^[^:]+:[^:]*$/) { fail(table ":" lineno ": a row is <name> <path>... : <library>..."); continue }
      left = line; sub(/:.*/, "", left)
      right = line; sub(/^[^:]*:/, "", right)
      n = split(left, words, " ")
      name = words[1]
      if (name in known) fail(table ":" lineno ": " name " has two rows")
      known[name] = 1; row[++nrows] = name
      for (i = 2; i <= n; i++) {
        pat[++npatterns] = words[i]; regex[npatterns] = pattern_regex(words[i]); patowner[npatterns] = name
      }
      n = split(right, words, " ")
      uses[name] = ""
      for (i = 1; i <= n; i++) uses[name] = uses[name] " " words[i]
    }
    close(table)
    if (nrows == 0) fail(table ": no rows")
    for (r = 1; r <= nrows; r++) {
      n = split(uses[row[r]], words, " ")
      for (i = 1; i <= n; i++) if (!(words[i] in known)) fail(table ": " row[r] " uses " words[i] ", which has no row")
    }
    for (r = 1; r <= nrows; r++) visit(row[r], row[r])
  }
  /^FILE / {
    file = substr($0, 6); path = file; sub(/^src\//, "", path)
    if (owner(path) == "") fail(file ": no row of " table " owns it")
    next
  }
  {
    file = $0; sub(/:.*/, "", file)
    line = $0; sub(/^[^:]*:[0-9]+:/, "", line)
    header = line; sub(/^[[:space:]]*#[[:space:]]*include[[:space:]]*/, "", header)
    path = file; sub(/^src\//, "", path)
    from = owner(path)
    if (from == "") next
    if (header ~ /^</) {
      if (header ~ os && from != os_library) {
        h = header; sub(/>.*/, ">", h)
        fail(file ": operating-system header " h " outside " os_library)
        next
      }
      # A project header in angle brackets is checked as a quoted one;
      # anything else (the C and C++ libraries, other libraries) passes.
      target = header; sub(/^</, "", target); sub(/>.*/, "", target)
      if (owner(target) == "") next
    } else {
      target = header; sub(/^"/, "", target); sub(/".*/, "", target)
    }
    to = owner(target)
    if (to == "") { fail(file ": includes \"" target "\", which no row of the table owns"); next }
    if (to != from && !((from, to) in reach))
      fail(file ": " from " includes " to " header \"" target "\" (" from " may not use " to ")")
  }
  END { exit bad }
'
