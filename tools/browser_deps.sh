#!/bin/sh
# Installs Debian's chromium for the test that renders the HTML reports, when it is missing.
# Exits non-zero when it is missing and cannot be installed; the test then skips.
command -v chromium >/dev/null 2>&1 && exit 0
sh "$(dirname "$0")/install_missing.sh" chromium >/dev/null
command -v chromium >/dev/null 2>&1
