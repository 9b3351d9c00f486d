#!/usr/bin/env bash
# Installs the Debian packages the game needs, only those missing, quietly.
# Not root: prints the command to run with sudo and fails.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config clang-format
  libsdl2-dev libsdl2-mixer-dev libbullet-dev libglm-dev nlohmann-json3-dev libspdlog-dev
  libstb-dev libepoxy-dev fonts-dejavu-core
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libegl-mesa0 libgl1-mesa-dri
  # The browser build (tools/web.sh) and its test in headless Chromium; apt-get source needs
  # dpkg-dev to unpack Bullet's source package; fonttools cuts the page's font down, brotli
  # compresses the page's files.
  emscripten chromium dpkg-dev python3 fonttools brotli
)

# tools/web-deps.sh builds Bullet for the web from Debian's source package: apt needs a deb-src
# entry for the archive the binaries come from.
src_list=/etc/apt/sources.list.d/tintsprint-src.sources
need_src=0
if ! grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  need_src=1
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && [ "$need_src" = 0 ] && exit 0

cmd="apt-get install -y -qq --no-install-recommends ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  [ ${#missing[@]} -eq 0 ] || echo "Missing packages: ${missing[*]}" >&2
  [ ${#missing[@]} -eq 0 ] || echo "Install them with:  sudo apt-get update && sudo $cmd" >&2
  [ "$need_src" = 0 ] || echo "For the browser build, add a deb-src entry for Debian's main" \
    "archive (as $src_list), then sudo apt-get update" >&2
  # Only the browser build needs the source entry: the desktop build goes on without it.
  [ ${#missing[@]} -eq 0 ] && exit 0
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
if [ "$need_src" = 1 ]; then
  # The same archive as the binary packages (the first URIs of debian.sources), sources only.
  uri=$(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
  suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
  printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: %s\n' \
    "${uri:-http://deb.debian.org/debian}" "$suite" /usr/share/keyrings/debian-archive-keyring.gpg \
    >"$src_list"
  echo "Added $src_list (Debian's source packages, for the browser build)" >&2
fi
apt-get update -qq >/dev/null
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}" >&2
# shellcheck disable=SC2086
$cmd >/dev/null 2> >(grep -v '^debconf: delaying package configuration' >&2)
