#!/usr/bin/env bash
# Fails when clang (the compiler of the fuzz targets, tools/fuzz.sh) refuses
# a file of src/ or warns about one: every C and C++ file of the libraries,
# both programs and the build's generators is compiled by clang with
# -Werror in its own folder, without tests, sanitizers, optimisation or
# debug information. clang stops after its checks (-fsyntax-only): parsing,
# templates, constant expressions and the warnings are all its own, while
# generating code and linking are the same work gcc's builds do already;
# so the check costs about half of a clang build. The standard library's
# headers that most files include are parsed once a run into a
# precompiled header (<build>/std.pch) that every C++ file reads first,
# which halves the check again; the gcc builds, without it, still find an
# include a file forgets. The build records what each file included, so a
# second run compiles only what changed.
#
#   tools/check-clang.sh [build folder]     (default build/clang)
set -euo pipefail

# The compiler launcher (CMAKE_CXX_COMPILER_LAUNCHER of the folder): runs
# the compile with -fsyntax-only, which writes the dependency file but no
# object, and leaves an empty object for the build to find. The build's
# generators (tools/) are compiled whole: the libraries' files wait for
# what they draw.
if [[ "${1:-}" == --compile ]]; then
  shift
  object=""
  args=("$@")
  for ((i = 0; i < ${#args[@]}; i++)); do
    [[ "${args[i]}" == -o ]] && object=${args[i + 1]}
  done
  [[ -n "$object" ]] || { echo "check-clang: no object in: $*" >&2; exit 2; }
  [[ "$object" == tools/* ]] && exec "$@"
  pch=()
  [[ " $* " == *" -std=c++20 "* ]] && pch=(-include-pch "$PWD/std.pch")
  "$@" "${pch[@]}" -fsyntax-only
  : >"$object"
  exit 0
fi

cd "$(dirname "$0")/.."
BUILD=${1:-build/clang}
JOBS=${JOBS:-$(nproc)}
command -v clang++ >/dev/null || { echo "check-clang: clang++ is missing (tools/setup.sh installs it)" >&2; exit 1; }
SELF=$PWD/tools/check-clang.sh
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g0" -DCMAKE_C_FLAGS_DEBUG="-O0 -g0" -DORVEX_SANITIZE=OFF -DORVEX_TSAN=OFF \
  -DORVEX_WERROR=ON -DORVEX_TESTS=OFF -DORVEX_BENCHMARKS=OFF \
  "-DCMAKE_CXX_COMPILER_LAUNCHER=$SELF;--compile" "-DCMAKE_C_COMPILER_LAUNCHER=$SELF;--compile" >/dev/null
# The standard headers most files include, parsed once with the files'
# language flags.
printf '#include <%s>\n' algorithm atomic climits cmath cstddef cstdint cstdio cstdlib cstring deque \
  functional memory mutex new string unordered_map utility vector >"$BUILD/std.h"
clang++ -std=c++20 -O0 -g0 -x c++-header "$BUILD/std.h" -o "$BUILD/std.pch.tmp"
mv "$BUILD/std.pch.tmp" "$BUILD/std.pch"
# The objects of every C and C++ file (not the assembler files, which carry
# the generated data); no link.
mapfile -t OBJECTS < <(cmake --build "$BUILD" -- -t targets all |
  sed -n 's/^\(.*\.o\): \(CXX\|C\)_COMPILER__.*$/\1/p' | sort)
[[ ${#OBJECTS[@]} -gt 0 ]] || { echo "check-clang: the build lists no C or C++ file" >&2; exit 1; }
# Every file is compiled (-k 0) so that one run names every refusal.
if ! cmake --build "$BUILD" -j "$JOBS" -- -k 0 "${OBJECTS[@]}" >"$BUILD/clang.log" 2>&1; then
  grep -E 'error:' "$BUILD/clang.log" | sort -u | head -40 >&2 || true
  echo "check-clang: clang refuses the project; see $BUILD/clang.log" >&2
  exit 1
fi
echo "check-clang: clang compiles the libraries and the programs (${#OBJECTS[@]} files)"
