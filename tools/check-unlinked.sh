#!/usr/bin/env bash
# Fails on a function defined in a file under src/ that neither program
# (orvex-editor, orvex-daemon) links, unless tools/unlinked-allow.txt lists
# it with its reason. Such a function is either a copy of what a program
# runs (the tests then test the copy, not the program) or dead code. Calls
# that only tests need are test seams: they are declared in *_testing.h
# headers, and every function declared in one (with the members of the
# classes and the tables it declares) is exempt by that rule, not listed.
#
# How: both programs are built in the checks' folder (build/checks, shared
# with tools/check-odr.sh: tools/checks-configure.sh; no sanitizers, no
# optimisation, line tables) with every function in a section of its own
# (-ffunction-sections) and linked as always (their objects' machine code,
# not the intermediate code the one-definition check links), with --gc-sections and --print-gc-sections (cmake/UnlinkedCheck.cmake).
# A function is linked when its section is in either program: loaded from
# its archive and not removed by the linker. Every function of every
# library's object (objdump -t) that neither link keeps is unlinked; an
# object that no program loads at all counts whole.
#
# What the sections do and do not show:
# - Inline functions and member functions defined in headers are emitted
#   only where something calls them, in a section of their own (a COMDAT
#   group) in each such object; the linker keeps one copy and drops the
#   others as duplicates, which it does not list. They and every other
#   global function count by name: linked when the name is in either
#   program's symbol table. One that no library object calls is not
#   emitted at all, so the object orvex_unlinked_headers (every header of
#   src/ compiled once with -fkeep-inline-functions, linked by nothing)
#   adds them. A constexpr function that only constant expressions use
#   leaves no code either: it counts as used when src/ names it beside its
#   definition.
# - Static functions and functions in an anonymous namespace have
#   internal linkage: the same name may mean other functions in other
#   objects, so they count by object and section. One that nothing calls
#   is not emitted (the compiler warns about it, and -Werror fails the
#   build); one that only unlinked code calls shows up here, named
#   "(anonymous namespace)::<name>" when it is in one. The calls inside
#   its object (the relocations of its code) tell who calls it: one that a
#   function the check accounts for calls (an allowed function, a test
#   seam, or such a function again) is part of that function and counts
#   with it; one that only reported code calls is reported with it.
# - Templates: the source defines a template once, so it is linked when any
#   of its instances is; a template that nothing instantiates has no code
#   and cannot be seen.
# - What the compiler writes is not the source's: the variants of one
#   constructor or destructor (complete, base, deleting) count as one,
#   implicit and defaulted special members and comparisons are left out,
#   and so are static initialisers, exit-time destructors, library code
#   (std::, reserved names starting with "_") and any function whose debug
#   information places it outside src/ (a system header's inline function).
#   A placement operator delete is left out too: only a new-expression whose
#   constructor throws calls it, paired with its operator new by the
#   language.
# - A class the programs keep in a PERMANENT<T> (platform/permanent.h) is
#   never destroyed there, so its destructor counts as linked: only the
#   instances tests make run it.
# - A header of src/ seen through a library's folder of links
#   (<build>/layers/<library>/) is reported as the header under src/.
# - Names are demangled (c++filt) and compared without their parameters,
#   so overloads share one name in the allow file (the report shows each
#   signature). A lambda or a local class's member counts as the function
#   or table it is defined in; a thunk as its target.
# - Virtual functions are linked with their class's virtual table, and a
#   function whose address sits in linked data is linked: the check sees
#   what the linker keeps, not what runs.
#
#   tools/check-unlinked.sh [--root <dir>] [--allow <file>] [<build folder>]
#
# <dir> holds the project (default: this repository), the allow file
# defaults to <dir>/tools/unlinked-allow.txt and the build folder, below
# <dir>, to build/checks.
#
# The allow file: one entry a line, a function's whole name (qualified, as
# "AgedCache::purge"; an operator as "XML_TAG::operator new") and, after a
# blank, its reason in plain words; "#" starts a comment line. An entry
# that matches no unlinked function fails the check too, so the file only
# holds what is needed; so does an entry of a function of internal linkage
# that functions accounted for otherwise (allowed ones, test seams) call,
# since it counts with them. A pattern ("*" in a name other than an operator's)
# is refused: it would never go stale, and a new uncalled function of its
# family would pass unseen.
set -euo pipefail
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# The link launcher (cmake/UnlinkedCheck.cmake): runs the link, keeps the
# linker's list of removed sections in <log> and passes every other message
# on.
if [[ "${1:-}" == --link ]]; then
  log=$2
  shift 2
  rc=0
  "$@" 2>"$log.tmp" || rc=$?
  grep -v "removing unused section" "$log.tmp" >&2 || true
  grep "removing unused section" "$log.tmp" >"$log" || true
  rm -f "$log.tmp"
  exit $rc
fi

usage() {
  echo "usage: tools/check-unlinked.sh [--root <dir>] [--allow <file>] [<build folder>]" >&2
  exit 2
}
ROOT=""
ALLOW=""
BUILD=""
while [[ $# -gt 0 ]]; do
  case "$1" in
    --root) [[ $# -ge 2 ]] || usage; ROOT=$2; shift 2 ;;
    --allow) [[ $# -ge 2 ]] || usage; ALLOW=$2; shift 2 ;;
    -*) usage ;;
    *) [[ -z "$BUILD" ]] || usage; BUILD=$1; shift ;;
  esac
done
[[ -n "$ROOT" ]] || ROOT="$(dirname "$0")/.."
ROOT=$(cd "$ROOT" && pwd)
[[ -n "$ALLOW" ]] || ALLOW=$ROOT/tools/unlinked-allow.txt
[[ "$ALLOW" == /* ]] || ALLOW=$(pwd)/$ALLOW
[[ -f "$ALLOW" ]] || { echo "check-unlinked: no allow file $ALLOW" >&2; exit 2; }
[[ -n "$BUILD" ]] || BUILD=build/checks
cd "$ROOT"
JOBS=${JOBS:-$(nproc)}
PROGRAMS="orvex-editor orvex-daemon"

source "$HERE/checks-configure.sh"
checks_configure "$BUILD"
OUT=$BUILD/unlinked
if ! cmake --build "$BUILD" -j "$JOBS" --target $PROGRAMS orvex_unlinked_headers >"$OUT/build.log" 2>&1; then
  grep -E 'error|FAILED' "$OUT/build.log" | head -40 >&2 || true
  echo "check-unlinked: the programs did not build; see $OUT/build.log" >&2
  exit 1
fi
cd "$BUILD"
OUT=unlinked

# The objects: every library's archive, the programs' own objects and the
# object of every header. Paths as the links name them (from the build
# folder).
# The test suites' helper libraries (built in this folder for the
# one-definition check) are not the programs' code.
mapfile -t archives < <(find . -name 'lib*.a' -not -path './tests/*' | sed 's|^\./||' | sort)
mapfile -t mains < <(for p in $PROGRAMS; do find . -path "*/CMakeFiles/$p.dir/*.o" | sed 's|^\./||'; done | sort)
HEADERS=$(find CMakeFiles/orvex_unlinked_headers.dir -name '*.o')
BINARIES=()
for p in $PROGRAMS; do
  BINARIES+=("$(find . -type f -name "$p" -perm -u+x -not -path '*/CMakeFiles/*' | head -1)")
  [[ -f "$OUT/$p.gc" && -f "$OUT/$p.map" ]] || { echo "check-unlinked: no link record of $p" >&2; exit 1; }
done

# 1. The unlinked functions, one line each: mangled name, object, section.
objdump -t "${archives[@]}" "${mains[@]}" "$HEADERS" >"$OUT/symbols.txt"
nm --defined-only "${BINARIES[@]}" | awk 'NF >= 3 { print $3 }' >"$OUT/kept.txt"
for p in $PROGRAMS; do
  # The archive members the link loaded (the programs' own objects always).
  awk -v p="$p" '
    /^Archive member included/ { on = 1; next }
    on && /^(Discarded input sections|Allocating common symbols|Memory Configuration)/ { exit }
    on && /^[^ \t]/ && /\(.*\)$/ { print "L\t" p "\t" $1 }' "$OUT/$p.map"
  for m in "${mains[@]}"; do
    [[ "$m" == *"/$p.dir/"* ]] && printf 'L\t%s\t%s\n' "$p" "$m"
  done
  # The sections it removed.
  sed -n "s/^.*removing unused section '\([^']*\)' in file '\([^']*\)'\$/R\t$p\t\2\t\1/p" "$OUT/$p.gc"
done >"$OUT/links.txt"

awk -v headers="$HEADERS" -v functions="$OUT/functions.txt" '
  BEGIN { FS = "\t" }
  # The programs: loaded objects and removed sections.
  FILENAME ~ /links\.txt$/ {
    if ($1 == "L") loaded[$2, $3] = 1
    else { removed[$2, $3, $4] = 1; programs[$2] = 1 }
    programs[$2] = 1
    next
  }
  FILENAME ~ /kept\.txt$/ { kept[$0] = 1; next }
  # objdump -t: "In archive A:", then "member:     file format ..." and the
  # symbol lines: address, seven flag characters, section, tab, size, name.
  /^In archive / { archive = substr($0, 12); sub(/:$/, "", archive); next }
  /:[ \t]+file format / {
    member = $0; sub(/:[ \t]+file format.*$/, "", member)
    object = (archive != "" && member !~ /\//) ? archive "(" member ")" : member
    if (member ~ /\//) archive = ""
    next
  }
  length($0) > 26 && substr($0, 17, 1) == " " && substr($0, 24, 1) == "F" {
    flags = substr($0, 18, 7)
    split(substr($0, 26), rest, "\t")
    section = rest[1]
    if (section !~ /^\.text/) next
    name = rest[2]; sub(/^[0-9a-f]+ +/, "", name); sub(/^\.hidden /, "", name)
    local = substr(flags, 1, 1) == "l" && object != headers
    key = local ? name SUBSEP object : name
    print name "\t" object "\t" section > functions
    if (key in seen) next
    seen[key] = 1
    n++; keys[n] = key; names[n] = name; objects[n] = object; sections[n] = section; locals[n] = local
  }
  END {
    for (i = 1; i <= n; i++) {
      if (!locals[i]) {
        if (names[i] in kept) continue
      } else {
        linked = 0
        for (p in programs)
          if ((p, objects[i]) in loaded && !((p, objects[i], sections[i]) in removed)) linked = 1
        if (linked) continue
      }
      print names[i] "\t" objects[i] "\t" sections[i]
    }
  }' "$OUT/links.txt" "$OUT/kept.txt" "$OUT/symbols.txt" >"$OUT/unlinked-mangled.txt"

# 1b. The calls inside each object that holds an unlinked function of
# internal linkage: "object, calling section, called section", from the
# relocations of its code sections (the assembler names a local function by
# its section, a global one by its symbol).
awk -F'\t' '$1 ~ /^_ZN12_GLOBAL__N_|^_ZL/ || index($1, ".") { print $2 }' "$OUT/unlinked-mangled.txt" | sort -u >"$OUT/local-objects.txt"
RELOCTMP=$(mktemp -d)
while read -r object; do
  file=$object
  if [[ "$object" == *"("*")" ]]; then
    archive=${object%%(*}; member=${object#*(}; member=${member%)}
    file=$RELOCTMP/member.o
    ar p "$archive" "$member" >"$file"
  fi
  objdump -r "$file" | awk -v object="$object" '
    /^RELOCATION RECORDS FOR \[/ { from = $4; sub(/^\[/, "", from); sub(/\]:$/, "", from); code = from ~ /^\.text/; next }
    code && NF == 3 && $1 ~ /^[0-9a-f]+$/ { to = $3; sub(/[-+]0x[0-9a-f]+$/, "", to); if (to != from) print object "\t" from "\t" to }'
done <"$OUT/local-objects.txt" | sort -u >"$OUT/calls.txt"
rm -rf "$RELOCTMP"

# 2. Names: demangled, without parameters; the names that the test seams'
# headers declare; the allow file's entries.
cut -f1 "$OUT/unlinked-mangled.txt" | c++filt >"$OUT/unlinked-demangled.txt"
cut -f1 "$OUT/kept.txt" | c++filt >"$OUT/kept-demangled.txt"
find "$ROOT/src" -name '*_testing.h' | sort | xargs awk '
  # Declarations at namespace or class scope: the first name before a "("
  # on a line outside any function body, and the name of a table
  # ("name[] ="), qualified by the classes and namespaces around it.
  FNR == 1 { depth = 0 }
  {
    line = $0
    sub(/\/\/.*$/, "", line)
    if (line ~ /^[ \t]*#/) next
    body = depth > 0 && scope[depth] == "#"
    # (A "(*" before the name declares a function pointer, not a function.)
    if (!body && match(line, /[A-Za-z_~][A-Za-z_0-9:~]*[ \t]*\(/) && !(index(line, "(*") && index(line, "(*") < RSTART)) {
      name = substr(line, RSTART, RLENGTH); sub(/[ \t]*\($/, "", name)
      if (name !~ /^(if|for|while|switch|return|sizeof|decltype|alignas|static_assert|alignof|noexcept)$/) {
        q = ""
        for (i = 1; i <= depth; i++) if (scope[i] != "") q = q scope[i] "::"
        print q name
      }
    }
    # A table of the header (its lambdas are seams too).
    if (!body && match(line, /[A-Za-z_][A-Za-z_0-9]*[ \t]*\[[^]]*\][ \t]*=/)) {
      name = substr(line, RSTART, RLENGTH); sub(/[ \t]*\[.*$/, "", name)
      q = ""
      for (i = 1; i <= depth; i++) if (scope[i] != "") q = q scope[i] "::"
      print q name
    }
    # Scopes opened and closed on this line.
    opener = "#"
    if (match(line, /(namespace|struct|class|union)[ \t]+[A-Za-z_][A-Za-z_0-9]*/)) {
      word = substr(line, RSTART, RLENGTH); sub(/^[a-z]+[ \t]+/, "", word); opener = word
      # Every member of a class declared in a seam header is a seam too.
      if (line !~ /^[ \t]*namespace/ && line ~ /\{/) print word "::*"
    } else if (line ~ /namespace[ \t]*\{/) opener = ""
    for (c = 1; c <= length(line); c++) {
      ch = substr(line, c, 1)
      if (ch == "{") { scope[++depth] = opener; opener = "#" }
      else if (ch == "}" && depth > 0) depth--
    }
  }' | sort -u >"$OUT/seams.txt"

# The classes the programs keep in a PERMANENT<T> (platform/permanent.h):
# their one instance is never destroyed, so only the instances tests make
# run the destructor.
grep -rhoE --include='*.cpp' --include='*.h' 'PERMANENT<[A-Za-z_][A-Za-z_0-9:]*>' "$ROOT/src" |
  sed 's/^PERMANENT<//; s/>$//' | sort -u >"$OUT/permanent.txt"

paste "$OUT/unlinked-demangled.txt" "$OUT/unlinked-mangled.txt" >"$OUT/unlinked.txt"
STATUS=0
awk -v allowfile="$ALLOW" -v seamfile="$OUT/seams.txt" -v keptfile="$OUT/kept-demangled.txt" \
  -v permanentfile="$OUT/permanent.txt" -v callsfile="$OUT/calls.txt" -v functionsfile="$OUT/functions.txt" '
  BEGIN { FS = "\t" }
  # The qualified name of a demangled function: without its parameters,
  # return type and ABI tags; a thunk names its target, and a local entity
  # (a lambda, a local class member) the function it is defined in.
  function qualname(s,   i, c, depth, n, head, tail, pd, k, ntok, toks, out) {
    sub(/^((non-)?virtual|covariant return) thunk to /, "", s)
    gsub(/\[abi:[^]]*\]/, "", s)
    # The anonymous namespace reads as one word while scanning (its
    # parenthesis is not a parameter list).
    gsub(/\(anonymous namespace\)/, "@anonymous", s)
    # Operators spelled with brackets read as plain words while scanning.
    gsub(/operator\(\)/, "operator@call", s)
    gsub(/operator\[\]/, "operator@index", s)
    gsub(/operator->\*/, "operator@arrowstar", s)
    gsub(/operator->/, "operator@arrow", s)
    gsub(/operator<=>/, "operator@spaceship", s)
    gsub(/operator<<=/, "operator@shleq", s)
    gsub(/operator>>=/, "operator@shreq", s)
    gsub(/operator<</, "operator@shl", s)
    gsub(/operator>>/, "operator@shr", s)
    gsub(/operator<=/, "operator@le", s)
    gsub(/operator>=/, "operator@ge", s)
    gsub(/operator</, "operator@lt", s)
    gsub(/operator>/, "operator@gt", s)
    n = length(s); depth = 0
    for (i = 1; i <= n; i++) {
      c = substr(s, i, 1)
      if (c == "<") depth++
      else if (c == ">") depth--
      else if (c == "(" && depth == 0) break
      # A lambda in the initialiser of a variable belongs to the variable.
      else if (c == "{" && depth == 0) { local_entity = 1; return anonymous(substr(s, 1, i - 3)) }
    }
    head = substr(s, 1, i - 1)
    # After the parameters, "::" opens a local entity of the function.
    pd = 0; depth = 0
    for (k = i; k <= n; k++) {
      c = substr(s, k, 1)
      if (c == "<") depth++
      else if (c == ">") depth--
      else if (c == "(") pd++
      else if (c == ")") { pd--; if (pd == 0 && depth == 0) break }
    }
    tail = substr(s, k + 1)
    sub(/^( const| volatile| &&| &)*/, "", tail)
    # The return type of a template function goes; a conversion operator
    # keeps the type it names.
    ntok = 0; depth = 0; toks[1] = ""
    for (k = 1; k <= length(head); k++) {
      c = substr(head, k, 1)
      if (c == "<") depth++
      else if (c == ">") depth--
      if (c == " " && depth == 0) { toks[++ntok] = ""; continue }
      if (ntok == 0) ntok = 1
      toks[ntok] = toks[ntok] c
    }
    out = toks[ntok]
    for (k = 1; k <= ntok; k++)
      if (toks[k] ~ /(^|::)operator("")?$/) {
        out = toks[k]
        for (c = k + 1; c <= ntok; c++) out = out " " toks[c]
        break
      }
    gsub(/operator@call/, "operator()", out); gsub(/operator@index/, "operator[]", out)
    gsub(/operator@arrowstar/, "operator->*", out); gsub(/operator@arrow/, "operator->", out)
    gsub(/operator@spaceship/, "operator<=>", out); gsub(/operator@shleq/, "operator<<=", out)
    gsub(/operator@shreq/, "operator>>=", out); gsub(/operator@shl/, "operator<<", out)
    gsub(/operator@shr/, "operator>>", out); gsub(/operator@le/, "operator<=", out)
    gsub(/operator@ge/, "operator>=", out); gsub(/operator@lt/, "operator<", out)
    gsub(/operator@gt/, "operator>", out)
    if (substr(tail, 1, 2) == "::") local_entity = 1
    return anonymous(out)
  }
  function anonymous(s) {
    gsub(/@anonymous/, "(anonymous namespace)", s)
    return s
  }
  # Adds to set every function that a function of set calls (the calls
  # inside objects, below), until nothing changes.
  function spread(set,   changed, e) {
    for (changed = 1; changed;) {
      changed = 0
      for (e = 1; e <= nedge; e++)
        if ((eobject[e], efrom[e]) in set && !((eobject[e], eto[e]) in set)) {
          set[eobject[e], eto[e]] = 1
          changed = 1
        }
    }
  }
  # A name without its template arguments: the template that the source
  # defines once.
  function untemplated(s,   out, k, c, depth) {
    out = ""; depth = 0
    for (k = 1; k <= length(s); k++) {
      c = substr(s, k, 1)
      if (c == "<") depth++
      else if (c == ">") depth--
      else if (depth == 0) out = out c
    }
    return out
  }
  BEGIN {
    while ((getline line < seamfile) > 0) {
      if (line ~ /::\*$/) seamclass[substr(line, 1, length(line) - 1)] = 1
      else seam[line] = 1
    }
    while ((getline line < permanentfile) > 0) {
      n = split(line, parts, "::")
      permanent[line "::~" parts[n]] = 1
    }
    while ((getline line < keptfile) > 0) {
      keptsignature[line] = 1
      local_entity = 0
      q = qualname(line)
      keptname[q] = 1
      if (index(q, "<")) kepttemplate[untemplated(q)] = 1
    }
    nallow = 0
    while ((getline line < allowfile) > 0) {
      lineno++
      if (line ~ /^[ \t]*(#|$)/) continue
      split(line, f, /[ \t]+/)
      pattern = f[1]
      reason = line; sub(/^[ \t]*[^ \t]+[ \t]*/, "", reason)
      # An operator spelled with a word ("operator new", "operator bool")
      # takes the word into its name.
      if (pattern ~ /(^|::)operator$/) {
        pattern = pattern " " f[2]
        sub(/^[^ \t]+[ \t]*/, "", reason)
      }
      if (reason == "") { print "E\t" allowfile ":" lineno ": " pattern " has no reason"; continue }
      # A "*" belongs only to an operator'"'"'s name (operator*, operator*=,
      # operator->*).
      bare = pattern; sub(/operator(->)?\*=?$/, "", bare)
      if (index(bare, "*")) {
        print "E\t" allowfile ":" lineno ": " pattern " is a pattern; name each function it stands for"
        continue
      }
      nallow++; allow[nallow] = pattern; allowline[nallow] = lineno
    }
  }
  {
    demangled = $1; mangled = $2; object = $3; section = $4
    # Every way out but the report below marks the function accounted for.
    exempt[object, section] = 1
    local_entity = 0
    name = qualname(demangled)
    # Compiler and library code.
    if (name == "" || name ~ /^(_|std::|operator (new|delete))/ || demangled ~ /^_/) next
    # A placement operator delete (one with parameters of its own after the
    # block) is called only by a new-expression whose constructor throws: the
    # language pairs it with its placement operator new, no source calls it.
    if (name ~ /::operator delete$/ && demangled ~ /operator delete\(void\*, [^)]/ &&
        demangled !~ /operator delete\(void\*, (unsigned long|std::align_val_t)(, std::align_val_t)?\)/) next
    # The destructor of a class the programs keep permanent.
    if (name in permanent) next
    # A lambda or local class member of a linked function belongs to it.
    if (local_entity && name in keptname) next
    # A constructor or destructor is one function of the source however
    # many variants the compiler emits (complete, base, deleting).
    n = split(name, parts, "::")
    if (n >= 2 && (parts[n] == parts[n - 1] || parts[n] == "~" parts[n - 1]) && demangled in keptsignature) next
    # A template is linked when one of its instances is.
    if (index(name, "<") && untemplated(name) in kepttemplate) next
    if (name in seam) next
    for (c in seamclass) if (index(name, c) == 1) next
    matched = 0
    local = mangled ~ /^_ZN12_GLOBAL__N_|^_ZL/ || index(mangled, ".") > 0
    for (a = 1; a <= nallow; a++)
      if (name == allow[a]) {
        matched = 1
        # A function of internal linkage may be part of its callers already
        # (below): whether its entry is needed is decided at the end.
        if (local) { ncand++; cobject[ncand] = object; csection[ncand] = section; centry[ncand] = a }
        else used[a] = 1
      }
    if (matched) next
    delete exempt[object, section]
    # A local entity is reported as the function or variable it is in.
    if (local_entity) demangled = name " (a lambda or local class in it)"
    nreport++
    rname[nreport] = name; robject[nreport] = object; rsection[nreport] = section; rdemangled[nreport] = demangled
    rlocal[nreport] = local
  }
  END {
    # A function of internal linkage that an accounted-for function of its
    # object calls (an allowed function, a test seam) is part of it: only
    # unlinked code calls it, but that code is accounted for.
    while ((getline line < functionsfile) > 0) {
      split(line, f, "\t")
      sectionof[f[2], f[1]] = f[3]
    }
    nedge = 0
    while ((getline line < callsfile) > 0) {
      split(line, f, "\t")
      to = ((f[1], f[3]) in sectionof) ? sectionof[f[1], f[3]] : f[3]
      nedge++; eobject[nedge] = f[1]; efrom[nedge] = f[2]; eto[nedge] = to
    }
    # An allowed function of internal linkage that the other accounted-for
    # functions call is part of them, so its entry is not needed (and would
    # never go stale). One at a time: of two allowed helpers that call only
    # each other, one entry stays.
    for (k = 1; k <= ncand; k++) {
      delete exempt[cobject[k], csection[k]]
      delete reach
      for (x in exempt) reach[x] = 1
      spread(reach)
      if ((cobject[k], csection[k]) in reach) {
        accounted[centry[k]] = 1
      } else {
        exempt[cobject[k], csection[k]] = 1
        used[centry[k]] = 1
      }
    }
    spread(exempt)
    for (r = 1; r <= nreport; r++) {
      if (rlocal[r] && (robject[r], rsection[r]) in exempt) continue
      if (rdemangled[r] in reported) continue
      reported[rdemangled[r]] = 1
      print "U\t" rname[r] "\t" robject[r] "\t" rsection[r] "\t" rdemangled[r]
    }
    for (a = 1; a <= nallow; a++)
      if (!(a in used)) print (a in accounted ? "A" : "S") "\t" allowfile ":" allowline[a] ": " allow[a]
  }' "$OUT/unlinked.txt" >"$OUT/result.txt"

# 3. The report: each unlinked function with the file and line of its
# definition, from the debug information of the object it was found in (an
# archive member is taken out for it). One that turns out to be defined
# outside src/ (a system header's inline function) is dropped.
FAILED=0
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
awk -F'\t' '$1 == "E" { print "check-unlinked: " $2 }
  $1 == "S" { print "check-unlinked: " $2 " matches no unlinked function; remove it" }
  $1 == "A" { print "check-unlinked: " $2 " is called only by functions accounted for otherwise (allowed, test seams); remove it" }' "$OUT/result.txt" >"$TMP/errors"
if [[ -s "$TMP/errors" ]]; then
  cat "$TMP/errors" >&2
  FAILED=1
fi
awk -F'\t' '$1 == "U" { print $3 }' "$OUT/result.txt" | sort -u | while read -r object; do
  file=$object
  if [[ "$object" == *"("*")" ]]; then
    archive=${object%%(*}; member=${object#*(}; member=${member%)}
    file=$TMP/member.o
    ar p "$archive" "$member" >"$file"
  fi
  # As an ELF object: nm would otherwise read an object that also holds
  # intermediate code through the compiler's plug-in, which knows no lines.
  nm --target=elf64-x86-64 -l --defined-only "$file" | awk -v object="$object" -F'\t' 'NF == 2 { n = split($1, f, " "); print object "\t" f[n] "\t" $2 }'
done >"$TMP/lines"
awk -F'\t' -v root="$ROOT/" '
  # Aliases share a section (a constructor'"'"'s two names) and the debug
  # information names one of them: the line of a section is any of its
  # symbols'"'"' line.
  FILENAME ~ /functions\.txt$/ { section[$2, $1] = $3; next }
  FILENAME ~ /lines$/ { if (($1, $2) in section) where[$1, section[$1, $2]] = $3; next }
  # An object that a shared compiler cache took from another copy of the
  # project names its sources there: such a path is the file of this src/
  # that its tail names (empty when it names none: a system header).
  function elsewhere(w,   rest, rel, at, line) {
    if (match(w, /\/build\/([^\/]+\/)*layers\/[^\/]+\//)) {
      rel = "src/" substr(w, RSTART + RLENGTH)
      at = rel; sub(/:.*$/, "", at)
      if ((getline line < (root at)) > 0) { close(root at); return rel }
    }
    rest = w
    while (match(rest, /\/src\//)) {
      rel = substr(rest, RSTART + 1)
      at = rel; sub(/:.*$/, "", at)
      if ((getline line < (root at)) > 0) { close(root at); return rel }
      close(root at)
      rest = substr(rest, RSTART + 1)
    }
    return ""
  }
  # The source line, to tell a special member that the compiler made (its
  # line is the class head or a member initialiser) from one written out.
  function source_line(path, n,   line, k) {
    if (!(path in loaded)) {
      loaded[path] = 1; k = 0
      while ((getline line < (root path)) > 0) text[path, ++k] = line
      close(root path)
    }
    return text[path, n]
  }
  $1 == "U" {
    w = where[$3, $4]
    sub(/ \(discriminator [0-9]+\)$/, "", w)
    # The path as the compiler saw it, with "x/../" folded.
    while (match(w, /[^\/]+\/\.\.\//)) w = substr(w, 1, RSTART - 1) substr(w, RSTART + RLENGTH)
    if (w == "") {
      print "  " ($3 ~ /orvex_unlinked_headers/ ? "a header of src/" : $3) ": " $5
      next
    }
    # A header seen through a library'"'"'s include folder of links to src/
    # (<build>/layers/<library>/...) is the header under src/.
    if (index(w, root) == 1) {
      w = substr(w, length(root) + 1)
      if (match(w, /^build\/([^\/]+\/)*layers\/[^\/]+\//)) w = "src/" substr(w, RLENGTH + 1)
    } else {
      w = elsewhere(w)
      if (w == "") next
    }
    n = split($2, parts, "::")
    special = n >= 2 && (parts[n] == parts[n - 1] || parts[n] == "~" parts[n - 1] || parts[n] == "operator=")
    split(w, at, ":")
    # A defaulted function is made by the compiler, not written out.
    if (source_line(at[1], at[2]) ~ /= *default/) next
    if (special) {
      own = parts[n]; if (own == "operator=") own = "operator="; else own = own "("
      if (index(source_line(at[1], at[2]), own) == 0) next
    }
    # A constexpr function that a constant expression of src/ uses leaves
    # no code behind; it is used when src/ names it beside its definition.
    if (source_line(at[1], at[2]) ~ /constexpr/ || source_line(at[1], at[2] - 1) ~ /constexpr/) {
      print parts[n] "\t" at[1] "\t" w "\t" $5 > constexprs
      next
    }
    print "  " w ": " $5
  }' constexprs="$TMP/constexprs" "$OUT/functions.txt" "$TMP/lines" "$OUT/result.txt" | sort >"$TMP/report"
touch "$TMP/constexprs"
while IFS=$'\t' read -r name file where signature; do
  uses=$(grep -rhow --include='*.cpp' --include='*.h' -- "$name" "$ROOT/src" | wc -l)
  [[ $uses -gt 1 ]] || echo "  $where: $signature" >>"$TMP/report"
done <"$TMP/constexprs"
if [[ -s "$TMP/report" ]]; then
  echo "check-unlinked: functions defined under src/ that neither program links:" >&2
  sort "$TMP/report" >&2
  cat >&2 <<'EOF'
Each one is called by a program where it belongs, or deleted (its tests moved
onto the path the program runs), or declared in a *_testing.h header when
only tests need it, or listed with its reason in the allow file.
EOF
  FAILED=1
fi
[[ $FAILED -eq 0 ]] || exit 1
echo "check-unlinked: every function under src/ is linked by a program, a test seam or allowed"
