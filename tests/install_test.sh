#!/usr/bin/env bash
# The install and its launcher: `cmake --install` into a scratch prefix, then the launcher
# run headless in a scratch home. The player's folder appears with the data files, keeps a
# changed vumo!.cfg, takes newer installed data, honours XDG_DATA_HOME, and survives
# several launchers started at once.
#   install_test.sh <build dir> <scratch dir>
set -euo pipefail
build=$1
tmp=$2
rm -rf "$tmp"
mkdir -p "$tmp"
prefix="$tmp/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "FAIL: $*" >&2; exit 1; }
data_files=(vumo.spr std.fnt tiny.fnt vumo.pal 'vumo!.snd' 'vumo!.cfg')
share="$prefix/share/vumo"
for f in "${data_files[@]}"; do [ -f "$share/$f" ] || fail "not installed: share/vumo/$f"; done
[ -x "$prefix/bin/vumo" ] || fail "no launcher in bin"
[ -f "$prefix/share/applications/org.vumo.Vumo.desktop" ] || fail "no desktop entry"
grep -q '^Exec=vumo$' "$prefix/share/applications/org.vumo.Vumo.desktop" || fail "the desktop entry does not run the launcher"
for size in 16 32 48 64 128 256; do
  [ -f "$prefix/share/icons/hicolor/${size}x${size}/apps/org.vumo.Vumo.png" ] || fail "no ${size}x${size} icon"
done

printf '2000 end\n' > "$tmp/keys.txt"
# Runs the launcher headless for two seconds of machine time with the given home.
play() {
  env -i PATH="$PATH" HOME="$1" ${2:+XDG_DATA_HOME="$2"} VUMO_HEADLESS=1 VUMO_SCRIPT="$tmp/keys.txt" \
    "$prefix/bin/vumo" >"$tmp/out.txt" 2>"$tmp/err.txt" || fail "the launcher failed: $(cat "$tmp/err.txt")"
}
same_files() {
  for f in "${data_files[@]}"; do cmp -s "$share/$f" "$1/$f" || fail "$1/$f is not the installed $f"; done
}

# First run: the folder is made and filled.
home="$tmp/home"
mkdir -p "$home"
play "$home"
folder="$home/.local/share/vumo"
same_files "$folder"

# A changed vumo!.cfg stays; an older copy of a data file is refreshed from a newer install.
printf '\001\000\000\000\002\000\000\000\000\000\000\000\040\002\000\000\000\000\000\000' > "$folder/vumo!.cfg"
cp "$folder/vumo!.cfg" "$tmp/changed.cfg"
printf 'stale' > "$folder/vumo.pal"
touch -d '2001-01-01' "$folder/vumo.pal"
play "$home"
cmp -s "$folder/vumo!.cfg" "$tmp/changed.cfg" || fail "the launcher changed the player's vumo!.cfg"
cmp -s "$folder/vumo.pal" "$share/vumo.pal" || fail "an older vumo.pal was not refreshed"

# XDG_DATA_HOME is the folder's parent when it is set.
play "$home" "$tmp/xdg"
same_files "$tmp/xdg/vumo"

# Several at once on a fresh home: all run, and every file arrives whole.
home2="$tmp/home2"
mkdir -p "$home2"
pids=()
for i in 1 2 3 4 5 6; do
  env -i PATH="$PATH" HOME="$home2" VUMO_HEADLESS=1 VUMO_SCRIPT="$tmp/keys.txt" \
    "$prefix/bin/vumo" >"$tmp/out$i.txt" 2>"$tmp/err$i.txt" &
  pids+=($!)
done
for p in "${pids[@]}"; do wait "$p" || fail "a launcher among several failed"; done
same_files "$home2/.local/share/vumo"
leftover=$(find "$home2/.local/share/vumo" -name '.*.new' | wc -l)
[ "$leftover" -eq 0 ] || fail "temporary files left behind"
echo "install and launcher: all cases passed"
