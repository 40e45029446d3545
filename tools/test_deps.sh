#!/bin/sh
# Installs every Debian package that some test needs, only when one is missing: the build's own
# (tools/deps.sh), emscripten and node-acorn for the page's WebAssembly build, Chromium, its
# driver and Selenium for the pages in the browser, Dask for the Python batch tests, matplotlib
# for the plot of a k search on its pattern, gemmi and PEGTL for CIF files. Without root it stops and names the packages to install.
dir="$(dirname "$0")"
sh "$dir/deps.sh" || exit 1
exec sh "$dir/install_missing.sh" emscripten node-acorn chromium chromium-driver python3-selenium \
  python3-distributed python3-matplotlib
