#!/bin/sh
# Installs clang and the libFuzzer runtime when they are missing (Debian packages, root).
need=""
command -v clang++ >/dev/null 2>&1 || need="$need clang"
ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 \
  || need="$need libclang-rt-14-dev"
dpkg -s cmake >/dev/null 2>&1 || need="$need cmake"
dpkg -s ninja-build >/dev/null 2>&1 || need="$need ninja-build"
[ -z "$need" ] && exit 0
echo "Installing missing packages:$need"
if [ "$(id -u)" != 0 ]; then
  echo "Not root: install them with: sudo apt-get install$need" >&2
  exit 1
fi
apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $need
