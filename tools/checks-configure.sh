# Sourced by tools/check-unlinked.sh and tools/check-odr.sh: the one folder
# both checks build in (build/checks unless a folder is named). No
# sanitizers, no optimisation, line tables only. Every function has a
# section of its own (the unlinked-function check reads what the links
# drop), and every object carries GCC's intermediate code beside its
# machine code (the one-definition check links the intermediate code), so
# the sources compile once for both checks and the second one that runs
# only links. The tests are configured because the one-definition check
# links their helper libraries too; nothing builds them here.
#
#   checks_configure <build folder>
checks_configure() {
  cmake --no-warn-unused-cli -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g1" \
    -DCMAKE_C_FLAGS_DEBUG="-O0 -g1" -DORVEX_SANITIZE=OFF -DORVEX_TSAN=OFF -DORVEX_WERROR=OFF -DORVEX_TESTS=ON \
    -DORVEX_BENCHMARKS=OFF -DORVEX_UNLINKED_CHECK=ON -DORVEX_ODR_CHECK=ON >/dev/null
}
