#!/usr/bin/env bash
# The plain build on a machine with nothing but a C++ compiler and CMake: a minimal Debian root
# (made once with mmdebstrap, holding only g++, make and cmake beyond the base system) in which
#   cmake -S . -B build && cmake --build build && cmake --install build
# must succeed with the optional parts off, each with one status line naming what it lacks and
# the Debian package that brings it; asking for a part explicitly must fail and say so; and a host
# built against the install through find_package must read the example drawing.
#
#   plain_build.sh SOURCE_DIR ROOT_DIR      (as root: it runs chroot)
set -euo pipefail
src="$1"; root="$2"
jobs=8
marker="$root/.wpgfilter-plain-root"
packages="cmake,g++,make"

fail() { echo "plain build: $*" >&2; exit 1; }

if [ ! -f "$marker" ] || [ "$(cat "$marker")" != "$packages" ]; then
  suite="$(. /etc/os-release && echo "${VERSION_CODENAME:-stable}")"
  echo "making a minimal $suite root with $packages in $root"
  rm -rf "$root"
  mmdebstrap --quiet --variant=apt --include="$packages" --aptopt='APT::Install-Recommends "false"' \
    "$suite" "$root" >/dev/null
  echo "$packages" >"$marker"
fi

# A fresh copy of the sources, and nothing left of an earlier run.
rm -rf "$root/src" "$root/scratch" "$root/usr/local"
mkdir -p "$root/src" "$root/scratch" "$root/usr/local"
tar -C "$src" --exclude='./build' --exclude='./build-*' --exclude='./.git' -cf - . | tar -C "$root/src" -xf -
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/scratch /bin/sh -c "$1"; }

log="$root/scratch/configure.log"
in_root "cd /src && cmake -S . -B /scratch/build" >"$log" 2>&1 || { cat "$log"; fail "configure failed"; }
# One line per part: off, with what is missing and the package that brings it.
for line in \
  "wpgfilter: tests: off, not found: GoogleTest with GoogleMock (Debian: libgtest-dev libgmock-dev)" \
  "wpgfilter: command-line host wpgconv: off, not found: pkg-config (Debian: pkg-config), cairo (Debian: libcairo2-dev), the AGG rasteriser (Debian: libagg-dev), libdeflate (Debian: libdeflate-dev), zlib (Debian: zlib1g-dev)" \
  "wpgfilter: fuzz harnesses: off, they need the tests, which are off" \
  "wpgfilter: benchmarks: off, not found: Google Benchmark (Debian: libbenchmark-dev)"; do
  grep -qxF -- "-- $line" "$log" || { cat "$log"; fail "configure did not say: $line"; }
done
[ "$(grep -c -- "-- wpgfilter:" "$log")" -eq 4 ] || { cat "$log"; fail "not one line per part"; }

in_root "cmake --build /scratch/build -j $jobs && cmake --install /scratch/build" >"$root/scratch/build.log" 2>&1 ||
  { cat "$root/scratch/build.log"; fail "build or install failed"; }
for file in lib/libwpgfilter.so.0 lib/libwpgfilter.so include/wpgfilter/wpgfilter.h \
  include/wpgfilter/version.h lib/pkgconfig/wpgfilter.pc lib/cmake/wpgfilter/wpgfilterConfig.cmake; do
  [ -e "$root/usr/local/$file" ] || fail "the install has no /usr/local/$file"
done
[ ! -e "$root/usr/local/bin/wpgconv" ] || fail "wpgconv was installed without its dependencies"

# The library found by a host through the CMake package, after ldconfig as the README says.
in_root "ldconfig && cmake -S /src/tests/packaging/package -B /scratch/host && cmake --build /scratch/host &&
         /scratch/host/consumer /src/examples/shapes.wpg" >"$root/scratch/host.log" 2>&1 ||
  { cat "$root/scratch/host.log"; fail "a host could not use the install"; }
grep -Eq '^drawing: [1-9][0-9]* items, [1-9][0-9]* attributes, end$' "$root/scratch/host.log" ||
  { cat "$root/scratch/host.log"; fail "the host did not read the drawing"; }

# A part asked for by name, without what it needs, stops the configure and says why.
for ask in "TOOLS:libcairo2-dev" "TESTS:libgtest-dev" "BENCH:libbenchmark-dev"; do
  part="${ask%%:*}"; package="${ask#*:}"
  if in_root "cmake -S /src -B /scratch/ask-$part -DWPGFILTER_BUILD_$part=ON" >"$root/scratch/ask.log" 2>&1; then
    fail "-DWPGFILTER_BUILD_$part=ON configured without its dependencies"
  fi
  grep -q "WPGFILTER_BUILD_$part is ON" "$root/scratch/ask.log" && grep -q "$package" "$root/scratch/ask.log" ||
    { cat "$root/scratch/ask.log"; fail "-DWPGFILTER_BUILD_$part=ON failed without naming $package"; }
done
echo "plain build: the library alone builds, installs and serves a host; each missing part says why"
