#!/bin/sh
# Installs the Debian packages the build needs, only when one is missing.
# gemmi and the PEGTL its CIF reader includes: the basic phase of a measured pattern.
# pybind11, the Python headers, pytest and numpy: the Python module and its tests (/usr/bin/python3).
exec sh "$(dirname "$0")/install_missing.sh" cmake ninja-build g++ make libgtest-dev libgmock-dev \
  libbenchmark-dev nlohmann-json3-dev pybind11-dev python3-pybind11 python3-dev python3-pytest \
  python3-numpy gemmi-dev tao-pegtl-dev
