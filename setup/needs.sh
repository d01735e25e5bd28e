#!/bin/sh
# Installs the Debian packages of one part of setup/debian-packages that are missing:
#
#   setup/needs.sh build|test [LIST]
#
# As root it runs apt-get (reading the archive's index first when it does not know a
# package); as another user it runs apt-get through sudo where sudo exists; otherwise it
# prints the one command to run and ends with status 2. With nothing missing it prints
# nothing. LIST is another list of the same form, for the project's tests.
set -eu

part=${1:-}
list=${2:-$(dirname "$0")/debian-packages}
case $part in
  build | test) ;;
  *)
    echo "usage: setup/needs.sh build|test [LIST]" >&2
    exit 2
    ;;
esac
packages=$(sed -n "s/^$part:[[:space:]]*//p" "$list")

# One question to dpkg for the whole part: what is installed of it.
installed=$(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' $packages 2>/dev/null | awk '$1 == "ii" { print $2 }')
missing=
for package in $packages; do
  printf '%s\n' "$installed" | grep -qx -- "$package" || missing="$missing $package"
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=
elif command -v sudo >/dev/null 2>&1; then
  as_root="sudo"
else
  echo "quaridex needs these Debian packages:$missing" >&2
  echo "install them as root with:" >&2
  echo "  apt-get install$missing" >&2
  exit 2
fi
echo "installing the Debian packages for $part:$missing"
apt_get() { $as_root env DEBIAN_FRONTEND=noninteractive apt-get -qq "$@"; }
# The archive's index is read first where there is none (a fresh system) or it does not know
# a package; an install that fails on an index gone stale reads it and tries once more.
if ! ls /var/lib/apt/lists/*_Packages* >/dev/null 2>&1 || ! apt-cache show $missing >/dev/null 2>&1; then
  apt_get update
fi
apt_get install -y --no-install-recommends $missing || { apt_get update && apt_get install -y --no-install-recommends $missing; }
