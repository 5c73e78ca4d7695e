#!/usr/bin/env bash
# Installs the Debian packages the project needs to run, or to build and test. Idempotent: when every
# package is present it returns in well under a second without touching apt.
#   bash scripts/deps.sh run    what building and running the app needs
#   bash scripts/deps.sh test   that and the test stack (the default)
set -euo pipefail

SET=${1:-test}

CORVEL_PACKAGES=(
  # build
  g++ cmake ninja-build pkg-config make ccache lld
  # Qt and libraries
  qt6-base-dev qt6-base-dev-tools qt6-websockets-dev qt6-svg-dev qt6-httpserver-dev
  qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools qcoro-qt6-dev
  libsqlite3-dev libpulse-dev libsoxr-dev libsecret-1-dev libssl-dev
  libpipewire-0.3-dev libavformat-dev libavcodec-dev libswresample-dev libecal2.0-dev
)

CORVEL_TEST_PACKAGES=(
  # test and benchmark frameworks, the style check
  libgtest-dev libgmock-dev libbenchmark-dev clang-format
  # a second Markdown parser the inline Markdown cross-check test links (never the product); the
  # header md4c-html.h comes with libmd4c-dev, the library and its pkg-config file with the other
  libmd4c-dev libmd4c-html0-dev
  # test services and tools
  pulseaudio pulseaudio-utils sox dbus dbus-bin gnome-keyring libsecret-tools
  pipewire pipewire-bin wireplumber
  # the desktop calendar the calendar source tests start on their private bus (large: about 150
  # packages without recommends, WebKitGTK among them)
  evolution-data-server
  xvfb xauth x11-utils fonts-dejavu-core
  # the keyboard the tests that drive the app from outside type on (the X server's XTEST extension)
  libxcb-xtest0-dev
  # the accessibility bus and Debian's python3 with GLib's D-Bus bindings: the tests that drive the app
  # from outside read and press its windows through them
  at-spi2-core python3-gi gir1.2-glib-2.0
  # desktop files: validators for the tests, the icon renderer of packaging/render-icons.sh
  desktop-file-utils appstream librsvg2-bin
)

case "$SET" in
  run) ;;
  test) CORVEL_PACKAGES+=("${CORVEL_TEST_PACKAGES[@]}") ;;
  *)
    echo "deps: unknown set '$SET' (run or test)" >&2
    exit 2
    ;;
esac

missing=()
for pkg in "${CORVEL_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "deps: installing ${missing[*]}" >&2
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
