#!/usr/bin/env bash
# Installs what Sonafex needs to build, test and show its windows on Debian 12.
# Does nothing when everything is there already. Also adds Debian's source
# lists beside the binary ones: the Windows build fetches libarchive and its
# compression libraries, the web build zlib, with apt-get source
# (scripts/debian-source.sh).
set -euo pipefail

packages=(
  cmake g++ make pkg-config time strace
  nlohmann-json3-dev python3
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools libqt6svg6 libgl-dev
  fonts-dejavu-core fonts-freefont-ttf
  xvfb xauth x11-utils imagemagick xdotool
  help2man groff-base man-db gzip file dpkg-dev lintian desktop-file-utils
  appstream shared-mime-info libglib2.0-bin nsis
  clang-14 libclang-rt-14-dev llvm-14
  g++-mingw-w64-x86-64-posix mingw-w64-tools wine wine64 googletest
  dosfstools fusefat fuse3 faketime
  libarchive-dev hatari mtools parted zip unzip p7zip-full tar jlha-utils
  emscripten chromium chromium-driver python3-selenium
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
sources=no
case "$(apt-cache showsrc --only-source zlib 2>/dev/null)" in *Version:*) sources=yes ;; esac
[ ${#missing[@]} -eq 0 ] && [ "$sources" = yes ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Run as root to install: ${missing[*]} (and Debian's source lists)" >&2; exit 1; }
  exec sudo "$0" "$@"
fi
if [ "$sources" = no ]; then
  # The same mirrors and suites as the binary lists, for sources.
  echo "Adding Debian's source lists"
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
      >/etc/apt/sources.list.d/sonafex-debian-src.sources
  fi
  if [ -f /etc/apt/sources.list ] && grep -q '^deb ' /etc/apt/sources.list; then
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list >/etc/apt/sources.list.d/sonafex-debian-src.list
  fi
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
apt-get install -y -qq --no-install-recommends "${missing[@]}"
