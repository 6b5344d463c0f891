#!/usr/bin/env bash
# The install and its launcher: `cmake --install` into a scratch prefix, then the launcher
# run headless in a scratch home. The player's folder appears with the data files, keeps a
# changed vumo!.cfg, takes newer installed data, honours XDG_DATA_HOME (when absolute), and
# survives several launchers started at once, links and FIFOs planted in its folder, a
# folder where a data file belongs and a HOME that starts with "-".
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
# A hostile folder: links at the old lock and temporary names and at a data file, pointing
# outside, and a FIFO at the lock. None is followed or waited on (timeout: a hang guard).
hostile="$tmp/hostile"
folder="$hostile/.local/share/vumo"
mkdir -p "$folder" "$tmp/outside"
printf 'theirs' > "$tmp/outside/victim"
ln -s "$tmp/outside/victim" "$folder/.lock"
ln -s "$tmp/outside/victim" "$folder/.vumo.spr.new"
ln -s "$tmp/outside/victim" "$folder/vumo.pal"
ln -s "$tmp/outside/nothing" "$folder/.std.fnt.new"
timeout 60 env -i PATH="$PATH" HOME="$hostile" VUMO_HEADLESS=1 VUMO_SCRIPT="$tmp/keys.txt" \
  "$prefix/bin/vumo" >"$tmp/out.txt" 2>"$tmp/err.txt" || fail "the launcher failed in a hostile folder: $(cat "$tmp/err.txt")"
[ "$(cat "$tmp/outside/victim")" = theirs ] || fail "a link's target was written"
[ -e "$tmp/outside/nothing" ] && fail "a dangling link made a file outside"
[ -L "$folder/vumo.pal" ] && fail "the data file stayed a link"
same_files "$folder"
rm -f "$folder/.lock"
mkfifo "$folder/.lock"
timeout 60 env -i PATH="$PATH" HOME="$hostile" VUMO_HEADLESS=1 VUMO_SCRIPT="$tmp/keys.txt" \
  "$prefix/bin/vumo" >"$tmp/out.txt" 2>"$tmp/err.txt" || fail "the launcher waited on a FIFO or failed: $(cat "$tmp/err.txt")"

# A folder where a data file belongs is named, and nothing is moved into it.
rm "$folder/vumo.pal"
mkdir "$folder/vumo.pal"
touch -d '2001-01-01' "$folder/vumo.spr"
if env -i PATH="$PATH" HOME="$hostile" VUMO_HEADLESS=1 VUMO_SCRIPT="$tmp/keys.txt" \
  "$prefix/bin/vumo" >"$tmp/out.txt" 2>"$tmp/err.txt"; then fail "the launcher played with a folder for vumo.pal"; fi
grep -qF "vumo: $folder/vumo.pal is a folder, where the game's file vumo.pal belongs" "$tmp/err.txt" ||
  fail "the folder was not named: $(cat "$tmp/err.txt")"
[ -z "$(ls -A "$folder/vumo.pal")" ] || fail "something was moved into the folder"

# A HOME that starts with "-" is a folder like any; a relative XDG_DATA_HOME is ignored.
(cd "$tmp" && play -home-dir relative-xdg)
same_files "$tmp/-home-dir/.local/share/vumo"
[ -e "$tmp/relative-xdg" ] && fail "a relative XDG_DATA_HOME was used"
leftover=$(find "$tmp" -path "$tmp/prefix" -prune -o -type f -name '.*.new' -print | wc -l)
[ "$leftover" -eq 0 ] || fail "temporary files left behind"
echo "install and launcher: all cases passed"
