#!/bin/sh
# Installs the Debian packages the build needs, only when one is missing.
need=""
for pkg in cmake ninja-build g++ make libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev; do
  dpkg -s "$pkg" >/dev/null 2>&1 || need="$need $pkg"
done
[ -z "$need" ] && exit 0
echo "Installing missing packages:$need"
if [ "$(id -u)" != 0 ]; then
  echo "Not root: install them with: sudo apt-get install$need" >&2
  exit 1
fi
apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $need
