#!/bin/sh
# Compiles and runs tools/gemmi_probe.cpp natively (g++) and for node (em++): the parts of gemmi the
# pattern layer uses, from the Debian headers, with the flags the build gives them.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/inc"
ln -s /usr/include/gemmi "$work/inc/gemmi"
ln -s /usr/include/tao "$work/inc/tao"
flags="-std=c++20 -O1 -DUSE_STD_SNPRINTF -isystem $work/inc"
echo "== native (g++)"
g++ $flags -Wall -Wextra -Wpedantic -Wshadow -Werror "$root/tools/gemmi_probe.cpp" -o "$work/probe"
"$work/probe"
if command -v em++ >/dev/null 2>&1; then
  echo "== emscripten (em++, node)"
  NODE_PATH=${NODE_PATH:-/usr/share/nodejs} em++ $flags -fexceptions -sENVIRONMENT=node \
    -sSINGLE_FILE=1 "$root/tools/gemmi_probe.cpp" -o "$work/probe.js"
  node "$work/probe.js"
fi
