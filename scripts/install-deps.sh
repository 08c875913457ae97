#!/usr/bin/env bash
# Installs every Debian package that the build, the tests, the benchmarks and the program need.
# Idempotent: packages already present are left alone, and apt is only asked when one is missing.
# Packages named as arguments are installed too (scripts/fuzz.sh names clang's).
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config ccache git lld
  # applies the project's patch of JUCE's popup menu at configure time
  patch
  # JUCE 7 and the libraries its Linux modules use
  juce-modules-source libasound2-dev libcurl4-openssl-dev libfreetype-dev libfontconfig1-dev
  libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libxcomposite-dev
  libgl-dev libgl1-mesa-dri libflac-dev libogg-dev libvorbis-dev libpng-dev libjpeg-dev zlib1g-dev
  fonts-dejavu-core
  # a face made to Arial's metrics: the program's text is sized for Arial
  fonts-liberation
  # the store stand-in
  libcpp-httplib-dev nlohmann-json3-dev libssl-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth evilwm curl x11-utils
  # archives and sounds as other tools write them, which the readers must accept
  zip
  # real key presses and pointer drags into the windows of the gui tests
  xdotool
  # a gui test presses the pointer's button through XTest itself
  libxtst-dev
  # lv2info: reads the plug-in's LV2 bundle without JUCE
  lilv-utils
  # the LV2 side of tools/foreign-host, a host that is not JUCE's
  liblilv-dev
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
