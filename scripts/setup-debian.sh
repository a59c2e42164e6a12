#!/usr/bin/env bash
# Installs every Debian and npm package that building, running and testing Kalvora needs.
# Idempotent: packages already present are left as they are. Quiet unless something fails.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config clang-format ccache mold
  libgtest-dev libgmock-dev nlohmann-json3-dev
  # libraries of the program
  libsqlite3-dev libpcre2-dev libssl-dev zlib1g-dev libminizip-dev libicu-dev nettle-dev
  qt6-base-dev libgl-dev libxcb1-dev qt6-translations-l10n
  libqpdf-dev libxml2-dev libxslt1-dev libgmime-3.0-dev libcurl4-openssl-dev libopendkim-dev
  libmariadb-dev libsecret-1-dev
  # country names and codes of the CSV import
  iso-codes
  # run-time peers: browser, PHP, tools the tests check outputs with
  chromium chromium-l10n chromium-headless-shell
  php8.2-cgi php8.2-sqlite3 php8.2-xml php8.2-mbstring php8.2-bcmath
  nodejs python3 python3-aiosmtpd python3-dnslib mariadb-server
  poppler-utils qpdf libxml2-utils sqlite3 python3-dkim xvfb xdg-utils tinyproxy ghostscript libgs-common openssl
  # the desktop's Secret Service, for the OAuth2 store tests
  gnome-keyring dbus-daemon
  # a window manager that frames its windows, and X tools to read window geometry back
  openbox x11-utils xdotool
  # CII D16B schema files for the e-invoice schema check (tests/16B-CII of this package)
  tryton-modules-edocument-uncefact
  # e-invoice validation kit
  openjdk-17-jre-headless libsaxonhe-java
  # fonts so printed pages have glyphs
  fonts-dejavu-core
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${#missing[@]} Debian packages: ${missing[*]}"
  log=$(mktemp)
  if ! { "${sudo_cmd[@]}" apt-get update -qq && \
         DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
    cat "$log" >&2
    echo "setup: apt-get failed" >&2
    exit 1
  fi
  rm -f "$log"
fi

# The pages' JavaScript libraries and the OAuth2 test server come from npm (see package.json).
top=$(cd "$(dirname "$0")/.." && pwd)
if [ -f "$top/package.json" ] && command -v npm >/dev/null; then
  if [ ! -d "$top/node_modules" ] || [ "$top/package.json" -nt "$top/node_modules" ]; then
    (cd "$top" && npm install --no-audit --no-fund --silent) || { echo "setup: npm install failed" >&2; exit 1; }
    touch "$top/node_modules"
  fi
fi
# The OAuth2 test server has a fixture folder of its own (oauth_net/testdata/oauth2-mock).
mock="$top/oauth_net/testdata/oauth2-mock"
if [ -f "$mock/package-lock.json" ] && command -v npm >/dev/null && [ ! -d "$mock/node_modules" ]; then
  (cd "$mock" && npm ci --no-audit --no-fund --silent) || { echo "setup: npm ci of the OAuth2 test server failed" >&2; exit 1; }
fi
echo "setup: all packages present"
