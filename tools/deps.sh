#!/bin/sh
# Installs, with apt-get, whichever of Quolan's build and test dependencies
# are missing. Usage: tools/deps.sh build|test
# Runs apt-get directly as root, through sudo otherwise; does nothing when
# everything is already there.
set -eu

case "${1:-build}" in
  build) wanted="g++ cmake ninja-build libncurses-dev" ;;
  test) wanted="g++ cmake ninja-build libncurses-dev libgtest-dev googletest lrzsz socat tmux python3-xmodem groff-base man-db dpkg-dev file" ;;
  *) echo "usage: $0 build|test" >&2; exit 2 ;;
esac

missing=""
for pkg in $wanted; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $pkg"
  fi
done
[ -z "$missing" ] && exit 0

if ! command -v apt-get >/dev/null 2>&1; then
  echo "Missing packages:$missing (install them with your package manager)" >&2
  exit 1
fi
if [ "$(id -u)" -eq 0 ]; then
  as_root=""
else
  as_root="sudo"
fi
echo "Installing:$missing"
$as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
# shellcheck disable=SC2086
$as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q $missing
