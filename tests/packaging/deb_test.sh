#!/bin/sh
# cpack makes the Debian package: named quolan, with a description, its
# dependencies taken from the libraries the program links, and the program
# and its manual page under /usr. Usage: deb_test.sh BUILD_DIR
set -eu
build=$1
out=$(mktemp -d /tmp/quolan_deb_XXXXXX)
trap 'rm -rf "$out"' EXIT
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 || { cat "$out/cpack.log"; exit 1; }
deb=$(ls "$out"/*.deb)
contents=$(dpkg-deb -c "$deb")
for file in ./usr/bin/quolan ./usr/share/man/man1/quolan.1; do
  printf '%s\n' "$contents" | grep -q " $file\$" || { echo "no $file in:"; echo "$contents"; exit 1; }
done
[ "$(dpkg-deb -f "$deb" Package)" = quolan ] || { echo "package name: $(dpkg-deb -f "$deb" Package)"; exit 1; }
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libncursesw6 libtinfo6; do
  printf '%s\n' "$depends" | grep -q "$lib" || { echo "Depends lacks $lib: $depends"; exit 1; }
done
dpkg-deb -f "$deb" Description | grep -q HP48 || { echo "no description"; exit 1; }
echo "ok: $(basename "$deb"), Depends: $depends"
