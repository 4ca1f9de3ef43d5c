#!/usr/bin/env bash
# Installs every Debian 12 package the build, the programs and the tests need.
# Idempotent and non-interactive; runs as root or through sudo.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git clang-format
  libcurl4-openssl-dev libssl-dev openssl ca-certificates
  nlohmann-json3-dev libplist-dev libfmt-dev
  libwxgtk3.2-dev libwxgtk-webview3.2-dev libgtk-3-dev librsvg2-bin
  libgtest-dev libgmock-dev googletest
  libbenchmark-dev hyperfine time jq
  tinyproxy
  clang libclang-rt-14-dev
  clang-16 libc++-16-dev libc++abi-16-dev python3
  xvfb xauth x11-utils imagemagick fonts-noto-cjk fonts-dejavu-core dbus-x11 at-spi2-core
  cups cups-client cups-bsd cups-filters poppler-utils ghostscript libcups2-dev
  pkexec policykit-1 polkitd dbus x11-xserver-utils
  dpkg-dev fakeroot file lintian desktop-file-utils appstream
  ansible-core python3-apt
  shellcheck python3-yaml
)

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
