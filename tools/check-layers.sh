#!/usr/bin/env bash
# Fails when an include crosses the layers, lowest first:
#   base (platform/memory, error, strings, lists, rect, keys, clicks) < osc (the OSC codec)
#   < host (platform/host/)
#   < core (the other files of platform/) < graphics
#   < window (platform/window*, xml_window*, oswindow*, gesture*)
#   < app (platform/app_*: program entry and frame step) < script < controls < runtime < widgets < editor (darurivoze) | daemon
# and beside them the bridge, which stands on the core alone and serves only the editor and the daemon.
# A file includes headers of its own layer or lower ones only; the OSC codec
# needs nothing but the base; the script language nothing above the core; the daemon no script, runtime,
# widgets or editor. Operating-system headers belong to the host layer alone.
set -euo pipefail
cd "$(dirname "$0")/.."

OS_HEADERS='SDL|pthread\.h|unistd\.h|sys/|alsa/|X11/|netinet/|arpa/|dlfcn\.h|fcntl\.h|dirent\.h|poll\.h|termios\.h|ifaddrs\.h|net/|netdb\.h|sched\.h|semaphore\.h|spawn\.h|pwd\.h|grp\.h|syslog\.h|linux/|dbus/|xcb/'

grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' src --include='*.h' --include='*.cpp' --include='*.inc' |
awk -v os="^<($OS_HEADERS)" '
  function layer(path,   name) {
    sub(/^src\//, "", path)
    if (path ~ /^platform\/host\//) return "host"
    if (path ~ /^platform\//) {
      name = path; sub(/^platform\//, "", name)
      # The test-only header of a base file (memory_testing.h) is of the base too.
      if (name ~ /^(memory|error|strings|lists|rect|keys|clicks)(_testing)?\./) return "base"
      if (name ~ /^(window|xml_window|oswindow|gesture)/) return "window"
      if (name ~ /^app_/) return "app"
      return "core"
    }
    if (path ~ /^osc\//) return "osc"
    if (path ~ /^graphics\//) return "graphics"
    if (path ~ /^script\//) return "script"
    if (path ~ /^runtime\//) return "runtime"
    if (path ~ /^widgets\//) return "widgets"
    if (path ~ /^controls\//) return "controls"
    if (path ~ /^bridge\//) return "bridge"
    if (path ~ /^darurivoze\//) return "editor"
    if (path ~ /^daemon\//) return "daemon"
    return ""
  }
  BEGIN {
    split("base osc host core graphics window app script controls runtime widgets bridge editor", order, " ")
    for (i in order) rank[order[i]] = i + 0  # numbers, not texts: "10" < "9" as text
    rank["daemon"] = rank["editor"]
    bad = 0
  }
  {
    file = $0; sub(/:.*/, "", file)
    line = $0; sub(/^[^:]*:[0-9]+:/, "", line)
    header = line; sub(/^[[:space:]]*#[[:space:]]*include[[:space:]]*/, "", header); sub(/[>"].*/, "&", header)
    from = layer(file)
    if (header ~ /^</) {
      if (header ~ os && from != "host") { print file ": operating-system header " header " outside platform/host/"; bad = 1 }
      next
    }
    target = header; gsub(/"/, "", target)
    to = layer("src/" target)
    if (from == "" || to == "") next
    wrong = rank[to] > rank[from]
    if (from == "osc" && to != "base" && to != "osc") wrong = 1
    if (from == "script" && (to == "graphics" || to == "window" || to == "app")) wrong = 1
    if (from == "daemon" && (to == "script" || to == "runtime" || to == "widgets" || to == "editor")) wrong = 1
    # The bridge stands on the platform core alone, beside graphics and the
    # script language; only the editor and the daemon use it.
    if (from == "bridge" && to != "base" && to != "osc" && to != "host" && to != "core" && to != "bridge") wrong = 1
    if (to == "bridge" && from != "bridge" && from != "editor" && from != "daemon") wrong = 1
    if (from == "editor" && to == "daemon") wrong = 1
    if (wrong) { print file ": " from " includes " to " header \"" target "\""; bad = 1 }
  }
  END { exit bad }
'
