#!/bin/sh
# Installs Debian's chromium for the test that renders the HTML reports, when it is missing.
# Exits non-zero when it is missing and cannot be installed; the test then skips.
command -v chromium >/dev/null 2>&1 && exit 0
if [ "$(id -u)" != 0 ]; then
  echo "chromium is missing: install it with: sudo apt-get install chromium" >&2
  exit 1
fi
echo "Installing chromium (for the report rendering test)"
apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq chromium >/dev/null
command -v chromium >/dev/null 2>&1
