#!/bin/sh
# Installs Debian's chromium, its driver and python3-selenium, for the tests that render the HTML
# reports and drive the page in the browser, when one is missing.
# Exits non-zero when one is missing and cannot be installed; those tests then skip.
sh "$(dirname "$0")/install_missing.sh" chromium chromium-driver python3-selenium >/dev/null
command -v chromium >/dev/null 2>&1 && command -v chromedriver >/dev/null 2>&1
