#!/bin/sh
# cmake --install into a temporary DESTDIR: the program and its manual page
# land under the prefix, and the installed program answers --version.
# Usage: install_test.sh BUILD_DIR
set -eu
build=$1
dest=$(mktemp -d /tmp/quolan_install_XXXXXX)
trap 'rm -rf "$dest"' EXIT
DESTDIR="$dest" cmake --install "$build" --prefix /usr/local >/dev/null
found=$(cd "$dest" && find . -type f | sort)
want="./usr/local/bin/quolan
./usr/local/share/man/man1/quolan.1"
[ "$found" = "$want" ] || { echo "installed:"; echo "$found"; echo "wanted:"; echo "$want"; exit 1; }
[ -x "$dest/usr/local/bin/quolan" ] || { echo "the program is not executable"; exit 1; }
version=$("$dest/usr/local/bin/quolan" --version </dev/null)
case "$version" in
  "Quolan "[0-9]*) echo "ok: $version" ;;
  *) echo "--version printed: $version"; exit 1 ;;
esac
