#!/bin/sh
# Installs the Debian packages the build needs, only when one is missing.
# gemmi-dev and tao-pegtl-dev: CIF and space groups (headers only) for the pattern layer;
# nlohmann-json3-dev: the driver reads NAME.peaks.json (headers only), and the tests read JSON.
# pybind11, the Python headers, pytest and numpy: the Python module and its tests (/usr/bin/python3);
# Dask (python3-distributed): the Python batch example and its test.
exec sh "$(dirname "$0")/install_missing.sh" cmake ninja-build g++ make libgtest-dev libgmock-dev \
  libbenchmark-dev nlohmann-json3-dev pybind11-dev python3-pybind11 python3-dev python3-pytest \
  python3-numpy gemmi-dev tao-pegtl-dev python3-distributed
