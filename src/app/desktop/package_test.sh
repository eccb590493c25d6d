#!/usr/bin/env bash
# Builds the .deb with CPack from the build folder given and checks what it would put on a
# Debian machine: the two programs, the HTTP module, the desktop entry and its icon, and the
# runtime libraries it depends on; then unpacks it into a scratch folder and runs the packed
# command-line
# converter.
#   package_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d /tmp/zavru-package-XXXXXX)
trap 'rm -rf "$work"' EXIT

cd "$build"
cpack --config CPackConfig.cmake -B "$work" > "$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
debs=("$work"/zavru-fli_*.deb)
[ -f "${debs[0]}" ] || { echo "FAIL: no zavru-fli_*.deb"; exit 1; }
deb=${debs[0]}

fail=0
depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6widgets6 libqt6gui6 libqt6core6 libpng16-16 libjpeg62-turbo libstdc++6 \
               liblcms2-2 libexif12 zlib1g libcurl4; do
  grep -q "$library" <<< "$depends" || { echo "FAIL: Depends lacks $library: $depends"; fail=1; }
done
listing=$(dpkg-deb -c "$deb")
for file in ./usr/bin/zavru-fli ./usr/bin/zavru-fli-convert ./usr/lib/zavru-fli/libzavru_http.so \
            ./usr/share/applications/zavru-fli.desktop \
            ./usr/share/icons/hicolor/64x64/apps/zavru-fli.png; do
  grep -q " $file\$" <<< "$listing" || { echo "FAIL: the package lacks $file"; fail=1; }
done

root=$work/root
dpkg-deb -x "$deb" "$root"
entry=$root/usr/share/applications/zavru-fli.desktop
desktop-file-validate "$entry" || fail=1
grep -qx 'Exec=zavru-fli %f' "$entry" || { echo "FAIL: Exec does not open a file"; fail=1; }
grep -qx 'Icon=zavru-fli' "$entry" || { echo "FAIL: Icon is not the installed icon"; fail=1; }
for type in image/png image/jpeg image/bmp; do
  grep -q "^MimeType=.*$type;" "$entry" || { echo "FAIL: MimeType lacks $type"; fail=1; }
done
"$root/usr/bin/zavru-fli-convert" --version > /dev/null || { echo "FAIL: the packed converter does not run"; fail=1; }
# The packed converter scales a picture by itself.
picture=$(dirname "$0")/../artwork/zavru-fli.png
"$root/usr/bin/zavru-fli-convert" -f --fit fit -o "$work/fitted" "$picture" > /dev/null ||
  { echo "FAIL: the packed converter cannot scale"; fail=1; }
# --send loads the packed HTTP module (here towards a port where nothing listens).
sent=$("$root/usr/bin/zavru-fli-convert" -q -f --send 127.0.0.1:1 -o "$work/sent" "$picture" 2>&1) &&
  { echo "FAIL: --send to a closed port succeeded"; fail=1; }
grep -q "refused the connection" <<< "$sent" ||
  { echo "FAIL: the packed converter cannot send with its module: $sent"; fail=1; }

[ $fail -eq 0 ] && echo "$(basename "$deb"): programs, desktop entry, icon and dependencies in place"
exit $fail
