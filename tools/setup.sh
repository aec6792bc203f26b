#!/usr/bin/env bash
# Installs the Debian packages (and the npm packages of the browser tests) this project needs.
# Idempotent and quick when everything is present.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config git
  libsqlite3-dev sqlite3 libcpp-httplib-dev nlohmann-json3-dev libssl-dev libcurl4-openssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev libgtk-3-dev xdg-utils
)
# `make fuzz` builds with clang and libFuzzer and needs no browser; everything else also runs the browser tests.
FUZZ=0
if [ "${1:-}" = "--fuzz" ]; then
  FUZZ=1
  PACKAGES+=(clang-14 libclang-rt-14-dev)
else
  PACKAGES+=(chromium)
  # Node.js may come from elsewhere than Debian (with its own npm); Debian's is only needed when there is none.
  command -v node >/dev/null 2>&1 || PACKAGES+=(nodejs)
  command -v npm >/dev/null 2>&1 || PACKAGES+=(npm)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi

# Browser-test driver and the icon font (npm registry); the browser itself is Debian's chromium.
here="$(cd "$(dirname "$0")/.." && pwd)"
if [ "$FUZZ" = 0 ] && [ -f "$here/package.json" ] && command -v npm >/dev/null 2>&1; then
  if [ ! -d "$here/node_modules/playwright-core" ] || [ ! -d "$here/node_modules/@fortawesome/fontawesome-free" ]; then
    (cd "$here" && npm install --no-audit --no-fund --loglevel=error)
  fi
fi
