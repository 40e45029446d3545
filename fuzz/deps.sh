#!/bin/sh
# Installs clang, its C++ library and the libFuzzer runtime when they are missing (Debian packages, root).
pkgs="cmake ninja-build"
command -v clang++ >/dev/null 2>&1 || pkgs="$pkgs clang"
ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 \
  || pkgs="$pkgs libclang-rt-14-dev"
# LLVM's C++ library: the fuzz build compiles gemmi's CIF parser with it (fuzz/CMakeLists.txt).
pkgs="$pkgs libc++-14-dev libc++abi-14-dev"
exec sh "$(dirname "$0")/../tools/install_missing.sh" $pkgs
