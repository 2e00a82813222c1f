#!/usr/bin/env bash
# The editor's processor time while it idles on one page holding one widget
# of every kind, drawn by the software rasteriser and by OpenGL, one after
# the other in one run on the same page for the same time:
#   ./tools/idle-cpu.sh [seconds]        (5 by default)
# Builds Orvex Editor optimised (build/release, as tools/run.sh does; BUILD=
# names another build folder with the program already built), makes the page
# from the widget pages of the fuzz corpus, and runs each renderer on an X
# server of its own (Xvfb; OpenGL is Mesa's) in a private network namespace,
# with fresh preferences. Each program settles for SETTLE seconds (8) before
# its time is counted; the line of each renderer gives the user and system
# time of the whole process, and the last line their ratio.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
SECONDS_COUNTED=${1:-5}
SETTLE=${SETTLE:-8}
if [[ -z "${BUILD:-}" ]]; then
  BUILD=build/release
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVEX_TESTS=OFF >/dev/null
  cmake --build "$BUILD" --target orvex-editor
fi
EDITOR="$ROOT/$BUILD/src/darurivoze/orvex-editor"
WORK=$(mktemp -d /tmp/orvex-idle.XXXXXX)
trap 'rm -rf "$WORK"' EXIT

# One widget of every kind (the first of each class in the corpus' widget
# pages), side by side in rows on one page.
python3 - "$WORK/every_kind.qbml" tests/fuzz/project_corpus/widgets_*.qbml <<'EOF'
import re, sys
out, widgets, seen = [], [], set()
for name in sys.argv[2:]:
    depth, current = 0, None
    for line in open(name).read().split("\n"):
        if line.startswith('<WINDOW class="QUIBINTERFACE"'):
            depth = 1
        elif depth and line.startswith("<WINDOW"):
            if depth == 1:
                current = [line]
            else:
                current.append(line)
            if not line.endswith("/>"):
                depth += 1
            elif depth == 1:
                widgets.append(current)
        elif depth and line.startswith("</WINDOW>"):
            depth -= 1
            if depth >= 1:
                current.append(line)
            if depth == 1:
                widgets.append(current)
x, y, row = 10, 10, 0
for lines in widgets:
    kind = re.search(r'class="(\w+)"', lines[0]).group(1)
    if kind in seen:
        continue
    seen.add(kind)
    w = min(int(re.search(r' width="(\d+)"', lines[0]).group(1)), 300)
    h = int(re.search(r' height="(\d+)"', lines[0]).group(1))
    if x + w > 1190:
        x, y, row = 10, y + row + 10, 0
    lines[0] = re.sub(r' x="-?\d+" y="-?\d+" width="\d+"', ' x="%d" y="%d" width="%d"' % (x, y, w), lines[0], count=1)
    out += lines
    x, row = x + w + 10, max(row, h)
# Every widget its own id (a container's child may be another page's kind).
ids = iter(range(1, 1000))
out = [re.sub(r' id="\d+"', lambda m: ' id="%d"' % next(ids), line) for line in out]
height = y + row + 10
with open(sys.argv[1], "w") as f:
    f.write('<QBML>\n<PROJECT version="5800" width="1200" height="%d"/>\n' % height)
    f.write('<WINDOW class="QUIBINTERFACE" text="Page" x="0" y="0" width="1200" height="%d" state="1" group="0">\n' % height)
    f.write("\n".join(out) + "\n</WINDOW>\n</QBML>\n")
print("idle-cpu: %d kinds on the page" % len(seen))
EOF

cat >"$WORK/measure.sh" <<'EOF'
set -uo pipefail
EDITOR=$1 PAGE=$2 SECONDS_COUNTED=$3 SETTLE=$4 WORK=$5
ticks=$(getconf CLK_TCK)
cpu() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
declare -A used
for gpu in directx opengl; do
  source tools/xvfb.sh
  start_private_xvfb 1920x1080x24 || { echo "idle-cpu: no X server" >&2; exit 1; }
  home="$WORK/$gpu"
  mkdir -p "$home"/{home,config,data,cache,state,runtime}
  chmod 700 "$home/runtime"
  HOME=$home/home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache \
    XDG_STATE_HOME=$home/state XDG_RUNTIME_DIR=$home/runtime SDL_VIDEODRIVER=x11 \
    "$EDITOR" "-gpu=$gpu" "$PAGE" >"$home/log" 2>&1 &
  pid=$!
  sleep "$SETTLE"
  before=$(cpu $pid)
  sleep "$SECONDS_COUNTED"
  after=$(cpu $pid)
  kill $pid
  wait $pid 2>/dev/null
  kill "$XVFB_PID"
  wait "$XVFB_PID" 2>/dev/null
  used[$gpu]=$((after - before))
  printf '%-8s %5.2f s of processor time in %s s\n' "$gpu" "$(echo "${used[$gpu]} / $ticks" | bc -l)" "$SECONDS_COUNTED"
done
printf 'opengl / software: %.2f\n' "$(echo "${used[opengl]} / (${used[directx]} + 0.0001)" | bc -l)"
EOF
tools/netns-run bash "$WORK/measure.sh" "$EDITOR" "$WORK/every_kind.qbml" "$SECONDS_COUNTED" "$SETTLE" "$WORK"
