#!/bin/sh
# Installs the Debian packages the build needs, only when one is missing.
exec sh "$(dirname "$0")/install_missing.sh" cmake ninja-build g++ make libgtest-dev libgmock-dev \
  libbenchmark-dev nlohmann-json3-dev
