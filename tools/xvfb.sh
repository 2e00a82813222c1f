# Sourced by the tools that need an X display of their own.
# start_private_xvfb <screen>: starts Xvfb on a display number that has
# neither a lock file nor a socket file, sets DISPLAY and XVFB_PID, and
# returns non-zero when no server started. Xvfb's own -displayfd is not
# used: it skips the lock file and, in a private network namespace, takes
# a number in use and replaces that server's socket file.
start_private_xvfb() {
  local screen=$1 n first=$((20 + $$ % 400)) i
  for ((n = first; n < first + 200; n++)); do
    [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
    Xvfb ":$n" -screen 0 "$screen" -nolisten tcp -noreset >/dev/null 2>&1 &
    XVFB_PID=$!
    for ((i = 0; i < 2000; i++)); do
      kill -0 "$XVFB_PID" 2>/dev/null || break
      if [[ -S /tmp/.X11-unix/X$n && "$(tr -d ' \n' </tmp/.X$n-lock 2>/dev/null)" == "$XVFB_PID" ]]; then
        export DISPLAY=":$n"
        return 0
      fi
      sleep 0.01
    done
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
  done
  return 1
}
