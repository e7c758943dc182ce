#!/usr/bin/env bash
# Installs the Debian packages Quillane needs to build, run and test, when any
# is missing. Quick and silent when everything is already there.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config ccache
  libwxgtk3.2-dev libcurl4-openssl-dev libexpat1-dev ca-certificates
  libglib2.0-dev libgtk-3-dev libdbusmenu-glib-dev libnotify-dev libx11-dev libxfixes-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth trayer xdotool xclip x11-utils imagemagick fonts-dejavu-core
  python3 openssl nlohmann-json3-dev squid
  dbus dbus-daemon dbus-bin libglib2.0-bin xfce4-panel xfconf dunst
  appstream desktop-file-utils dpkg-dev file lintian
  sway waybar
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
