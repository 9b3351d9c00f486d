#!/usr/bin/env bash
# Builds the third-party libraries of the browser build once, from Debian's own source packages,
# into a cache outside the source tree keyed by their versions, and prints Bullet's folder there:
#   ${XDG_CACHE_HOME:-~/.cache}/tintsprint-web/bullet-<version>/{include,lib}
# Needs emscripten and a deb-src entry for apt (tools/install-deps.sh sets both up).
# TS_WEB_JOBS: parallel jobs of that build (default: one per core).
set -euo pipefail
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
cache="${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/tintsprint-web"
mkdir -p "$cache"

# Bullet: the version Debian's libbullet-dev is (the desktop links that one).
version=$(dpkg-query -W -f='${Version}' libbullet-dev 2>/dev/null || true)
[ -n "$version" ] || version=$(apt-cache policy libbullet-dev | awk '/Candidate:/ {print $2}')
[ -n "$version" ] && [ "$version" != "(none)" ] || { echo "tools/web-deps.sh: no libbullet-dev version known to apt" >&2; exit 1; }
out="$cache/bullet-${version//[:\/]/_}"
if [ ! -f "$out/lib/libBulletDynamics.a" ]; then
  work=$(mktemp -d "$cache/bullet-build.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  echo "Building Bullet $version for the web (once; cached in $out)" >&2
  start=$(date +%s)
  (cd "$work" && apt-get source -qq "bullet=$version" >/dev/null 2>&1) || {
    echo "tools/web-deps.sh: 'apt-get source bullet=$version' failed: apt needs a deb-src entry" \
         "(tools/install-deps.sh adds one)" >&2
    exit 1
  }
  src=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'bullet*' | head -n 1)
  jobs=${TS_WEB_JOBS:-$(nproc 2>/dev/null || echo 2)}
  emcmake cmake -S "$src" -B "$work/build" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF \
    -DUSE_DOUBLE_PRECISION=OFF -DBUILD_BULLET3=OFF -DBUILD_EXTRAS=OFF -DBUILD_PYBULLET=OFF \
    -DBUILD_BULLET2_DEMOS=OFF -DBUILD_OPENGL3_DEMOS=OFF -DBUILD_CPU_DEMOS=OFF \
    -DBUILD_UNIT_TESTS=OFF -DUSE_GRAPHICAL_BENCHMARK=OFF -DINSTALL_LIBS=OFF >"$work/log" 2>&1 &&
    cmake --build "$work/build" -j "$jobs" --target LinearMath BulletCollision BulletDynamics \
      >>"$work/log" 2>&1 || { tail -n 40 "$work/log" >&2; exit 1; }
  rm -rf "$out.tmp" && mkdir -p "$out.tmp/lib" "$out.tmp/include"
  for l in LinearMath BulletCollision BulletDynamics; do
    cp "$(find "$work/build" -name "lib$l.a" | head -n 1)" "$out.tmp/lib/"
  done
  (cd "$src/src" && find . -name '*.h' -exec cp --parents {} "$out.tmp/include/" \;)
  rm -rf "$out" && mv "$out.tmp" "$out"
  echo "Bullet built in $(( $(date +%s) - start )) s" >&2
fi
echo "$out"
