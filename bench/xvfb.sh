# Sourced by the benchmarks of the SDL window (first_picture.sh, match_cpu.sh, sdl_cpu.sh):
# a scratch folder and a fresh virtual X server on a free display that it names itself
# (-displayfd), both gone when the script ends, with the program it measures if that still
# runs; the folder of a program's data files, and the CPU time a process has used.
# Needs: name (the script's, for its messages). Sets: tmp, display (after start_xvfb),
# xvfb_pid; the script sets vumo_pid when it starts its program.
# shellcheck shell=bash disable=SC2034,SC2154  # it sets and reads the sourcing script's variables

tmp=$(mktemp -d)
xvfb_pid=""
vumo_pid=""
xvfb_cleanup() {
  [[ -n "$vumo_pid" ]] && kill -0 "$vumo_pid" 2>/dev/null && kill -KILL "$vumo_pid" 2>/dev/null
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$tmp"
}
trap xvfb_cleanup EXIT

# start_xvfb: the server, 1280 x 1024 at 24 bits; display=:n once it answers, or the script
# ends with its log.
start_xvfb() {
  command -v Xvfb >/dev/null || { echo "$name: Xvfb is missing (tools/setup.sh --bench)" >&2; exit 2; }
  exec 3>"$tmp/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$tmp/xvfb.log" 2>&1 &
  xvfb_pid=$!
  exec 3>&-
  for _ in $(seq 100); do [[ -s "$tmp/display" ]] && break; sleep 0.05; done
  [[ -s "$tmp/display" ]] || { echo "$name: Xvfb did not start:" >&2; cat "$tmp/xvfb.log" >&2; exit 2; }
  display=:$(head -n1 "$tmp/display")
}

# data_folder <program>: where the program's data files are (the build's data folder beside
# it, else its own folder); the programs run there, as the game does.
data_folder() {
  local data
  data=$(dirname "$1")/data
  [[ -d "$data" ]] || data=$(dirname "$1")
  echo "$data"
}

# cpu_ticks <pid>: utime + stime of the process, in clock ticks (getconf CLK_TCK a second).
cpu_ticks() {
  awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"
}
