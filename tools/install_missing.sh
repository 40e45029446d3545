#!/bin/sh
# Installs the Debian packages named as arguments that are not installed yet (root, apt-get).
need=""
for pkg in "$@"; do
  dpkg -s "$pkg" >/dev/null 2>&1 || need="$need $pkg"
done
[ -z "$need" ] && exit 0
echo "Installing missing packages:$need"
if [ "$(id -u)" != 0 ]; then
  echo "Not root: install them with: sudo apt-get install$need" >&2
  exit 1
fi
apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $need
