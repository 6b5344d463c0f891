#!/usr/bin/env bash
# The Debian package, one check at a time (each a test of its own, so that a missing tool
# skips only what needs it, with exit code 77 and one line saying which):
#   build     cpack makes vumo_<version>_<arch>.deb: its fields, Debian's layout for games,
#             the program stripped and hardened
#   lintian   lintian finds no error and no warning
#   metadata  the desktop entry and the AppStream metainfo pass their validators, and name
#             the same application id as the icons
#   install   dpkg installs it into a scratch root; the launcher is found on PATH there and
#             plays headless in the player's own folder, with the files the command line
#             names in the caller's folder; removal leaves no file behind
#   package_test.sh <check> <build dir> <scratch dir>
set -euo pipefail
check=$1
build=$2
tmp=$3
deb_dir="$tmp/deb"
id=org.vumo.Vumo

fail() { echo "FAIL: $*" >&2; exit 1; }
need() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (tools/setup.sh installs it)"; exit 77; }
  done
}
the_deb() {
  local debs=("$deb_dir"/vumo_*.deb)
  deb=${debs[0]}
  [ -f "$deb" ] || { echo "SKIP: no package was built (Package.BuildsTheDebInDebiansLayoutForGames)"; exit 77; }
}

case $check in
build)
  need cpack dpkg-deb dpkg-shlibdeps readelf
  rm -rf "$deb_dir"
  mkdir -p "$deb_dir"
  cpack --config "$build/CPackConfig.cmake" -G DEB -B "$deb_dir" >"$deb_dir/cpack.log" 2>&1 ||
    fail "cpack: $(tail -n 5 "$deb_dir/cpack.log")"
  version=$(sed -n 's/^set(CPACK_DEBIAN_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
  name="vumo_${version}-1_$(dpkg --print-architecture).deb"
  [ "$version" = "0.85~beta" ] || fail "the package's version is '$version', not 0.85~beta"
  deb="$deb_dir/$name"
  [ -f "$deb" ] || fail "no $name: $(ls "$deb_dir")"

  field() { dpkg-deb -f "$deb" "$1"; }
  [ "$(field Package)" = vumo ] || fail "Package: $(field Package)"
  [ "$(field Version)" = 0.85~beta-1 ] || fail "Version: $(field Version)"
  [ "$(field Section)" = games ] || fail "Section: $(field Section)"
  # The dependencies come from the libraries the program links.
  for lib in libc6 libsdl2-2.0-0 libpng16-16 libstdc++6; do
    grep -q "$lib (>= " <<<"$(field Depends)" || fail "Depends has no $lib: $(field Depends)"
  done

  dpkg-deb -c "$deb" >"$deb_dir/listing"
  awk '{print $6}' "$deb_dir/listing" | sed 's|^\./|/|' >"$deb_dir/files"
  for f in /usr/games/vumo /usr/lib/games/vumo/vumo \
           /usr/share/games/vumo/{vumo.spr,std.fnt,tiny.fnt,vumo.pal,vumo!.snd,vumo!.cfg} \
           /usr/share/applications/$id.desktop /usr/share/metainfo/$id.metainfo.xml \
           /usr/share/icons/hicolor/{16x16,32x32,48x48,64x64,128x128,256x256}/apps/$id.png \
           /usr/share/man/man6/vumo.6.gz /usr/share/doc/vumo/{copyright,changelog.gz,changelog.Debian.gz}; do
    grep -qxF "$f" "$deb_dir/files" || fail "the package has no $f"
  done
  # Nothing outside /usr, nor in the folders of a plain install.
  stray=$(grep -v '^/usr/' "$deb_dir/files" | grep -v '^/$' || true)
  [ -z "$stray" ] || fail "outside /usr: $stray"
  for f in /usr/bin/ /usr/libexec/ /usr/share/vumo/; do
    ! grep -q "^$f" "$deb_dir/files" || fail "the package has $f, which is a plain install's"
  done

  # The program: stripped, position-independent, relocations read-only and bound at start,
  # the stack protected and the C library's checked functions in use.
  dpkg-deb -x "$deb" "$deb_dir/x"
  program="$deb_dir/x/usr/lib/games/vumo/vumo"
  sections=$(readelf -SW "$program")
  header=$(readelf -hW "$program")
  segments=$(readelf -lW "$program")
  dynamic=$(readelf -dW "$program")
  symbols=$(readelf --dyn-syms -W "$program")
  ! grep -qE '\.symtab|\.debug_' <<<"$sections" || fail "the program is not stripped"
  grep -q 'Type:.*DYN' <<<"$header" || fail "the program is not position-independent"
  grep -q GNU_RELRO <<<"$segments" || fail "the program has no read-only relocations"
  grep -qE 'BIND_NOW|FLAGS.*NOW' <<<"$dynamic" || fail "the program is not bound at start"
  grep -q __stack_chk_fail <<<"$symbols" || fail "the program's stack is not protected"
  grep -qE '__[a-z]+_chk' <<<"$symbols" || fail "the program uses no checked C function"
  echo "package: $name, $(stat -c %s "$deb") bytes, $(dpkg-deb -f "$deb" Installed-Size) KiB installed"
  ;;

lintian)
  need lintian
  the_deb
  out=$(lintian --fail-on error,warning "$deb" 2>&1) || fail "lintian: $out"
  tags=$(grep -E '^[EW]: ' <<<"$out" || true)
  [ -z "$tags" ] || fail "lintian: $tags"
  echo "lintian: no errors, no warnings"
  ;;

metadata)
  need appstreamcli desktop-file-validate dpkg-deb
  the_deb
  x="$tmp/metadata"
  rm -rf "$x"
  dpkg-deb -x "$deb" "$x"
  desktop="$x/usr/share/applications/$id.desktop"
  out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
  [ -z "$out" ] || fail "desktop-file-validate: $out"
  out=$(appstreamcli validate --no-net "$x/usr/share/metainfo/$id.metainfo.xml" 2>&1) || fail "appstreamcli: $out"
  # One id for the entry's icon, the icons' names, and the metainfo's id and launchable.
  grep -qx "Icon=$id" "$desktop" || fail "the desktop entry's icon is not $id"
  grep -qx 'Exec=vumo' "$desktop" || fail "the desktop entry does not run the launcher"
  grep -q "<id>$id</id>" "$x/usr/share/metainfo/$id.metainfo.xml" || fail "the metainfo's id is not $id"
  grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$x/usr/share/metainfo/$id.metainfo.xml" ||
    fail "the metainfo does not launch $id.desktop"
  echo "desktop entry and metainfo: valid, one id ($id)"
  ;;

install)
  need dpkg dpkg-deb
  the_deb
  root="$tmp/root"
  rm -rf "$root"
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
  : >"$root/var/lib/dpkg/status"
  # The libraries are the host's: the scratch root holds only this package.
  dpkg_root() { dpkg --root="$root" --force-not-root --force-depends --log=/dev/null "$@" >"$tmp/dpkg.log" 2>&1 ||
                  fail "dpkg $*: $(cat "$tmp/dpkg.log")"; }
  dpkg_root -i "$deb"
  found=$(PATH="$root/usr/games:/usr/bin:/bin" command -v vumo) || fail "vumo is not on PATH in the scratch root"
  [ "$found" = "$root/usr/games/vumo" ] || fail "vumo on PATH is $found"

  home="$tmp/home"
  rm -rf "$home"
  mkdir -p "$home"
  printf '300 tap DOWN\n600 shot menu.png\n1000 end\n' >"$tmp/keys.txt"
  env -i PATH="$root/usr/games:/usr/bin:/bin" HOME="$home" VUMO_SCRIPT="$tmp/keys.txt" VUMO_CAPTURE="$tmp" \
    vumo --headless >"$tmp/out.txt" 2>"$tmp/err.txt" || fail "the installed game failed: $(cat "$tmp/err.txt")"
  [ -s "$tmp/menu.png" ] || fail "the installed game took no screenshot"
  for f in vumo.spr std.fnt tiny.fnt vumo.pal 'vumo!.snd' 'vumo!.cfg'; do
    cmp -s "$root/usr/share/games/vumo/$f" "$home/.local/share/vumo/$f" || fail "the player's folder has no $f"
  done
  # A file named on the command line is the caller's, in the folder it started the game in.
  mkdir -p "$tmp/caller"
  (cd "$tmp/caller" && rm -f ./*.rec &&
    env -i PATH="$root/usr/games:/usr/bin:/bin" HOME="$home" VUMO_SCRIPT="$tmp/keys.txt" VUMO_CAPTURE="$tmp" \
      vumo --headless --record mine.rec >/dev/null 2>"$tmp/err.txt" &&
    env -i PATH="$root/usr/games:/usr/bin:/bin" HOME="$home" vumo --replay=mine.rec >/dev/null 2>>"$tmp/err.txt") ||
    fail "recording and replaying by the command line: $(cat "$tmp/err.txt")"
  [ -s "$tmp/caller/mine.rec" ] || fail "--record mine.rec did not write the caller's folder"
  [ ! -e "$home/.local/share/vumo/mine.rec" ] || fail "--record mine.rec wrote the player's folder"
  version=$(env -i PATH="$root/usr/games:/usr/bin:/bin" HOME="$home" vumo --version) || fail "vumo --version failed"
  [ "$version" = "vumo 0.85 beta" ] || fail "vumo --version says '$version'"

  dpkg_root --purge vumo
  left=$(cd "$root" && find . -mindepth 1 -not -path './var' -not -path './var/lib' -not -path './var/lib/dpkg' \
           -not -path './var/lib/dpkg/*')
  [ -z "$left" ] || fail "left behind after removal: $left"
  [ -d "$home/.local/share/vumo" ] || fail "removal took the player's folder"
  echo "installed into a scratch root, played headless from PATH, removed without a trace"
  ;;

*)
  fail "no check named $check"
  ;;
esac
