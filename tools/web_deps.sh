#!/bin/sh
# Installs what the browser build needs, only when missing: Debian's emscripten (em++ and its
# clang, lld and binaryen) and node-acorn, which its JavaScript optimizer loads (NODE_PATH=/usr/share/nodejs).
exec sh "$(dirname "$0")/install_missing.sh" emscripten node-acorn
