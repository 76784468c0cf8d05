#!/usr/bin/env bash
# The Debian packages, round trip: builds them with `cpack -G DEB`, installs them on this machine
# with `apt-get install ./...deb`, checks that the SONAME, wpgfilter.pc, the CMake package, the
# package version and `wpgconv --version` all carry the project's version, builds hosts against
# the installed files (pkg-config and find_package), converts the examples with the installed
# wpgconv and reads its manual page, then removes the packages again.
#
#   debian_packages.sh SOURCE_DIR BUILD_DIR      (as root: it installs packages)
set -euo pipefail
src="$1"; build="$2"
jobs=8
packages=(libwpgfilter0 libwpgfilter-dev wpgconv)

fail() { echo "Debian packages: $*" >&2; exit 1; }
apt_get() { DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 -y -qq "$@"; }

# One round trip on the machine at a time, whoever runs it.
exec 9>/var/lock/wpgfilter-debian-packages.lock
flock 9

cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DWPGFILTER_BUILD_TOOLS=ON -DWPGFILTER_BUILD_TESTS=OFF -DWPGFILTER_BUILD_FUZZ=OFF \
  -DWPGFILTER_BUILD_BENCH=OFF -DWPGFILTER_WERROR=ON >/dev/null
cmake --build "$build" -j "$jobs" >/dev/null
rm -rf "$build/packages"
(cd "$build" && cpack -G DEB >"$build/cpack.log" 2>&1) || { cat "$build/cpack.log"; fail "cpack failed"; }
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
major="${version%%.*}"
[ "${packages[0]}" = "libwpgfilter$major" ] || fail "the library package is not named after SONAME version $major"
debs=()
for name in "${packages[@]}"; do
  deb="$(echo "$build/packages/${name}_${version}-"*.deb)"
  [ -f "$deb" ] || fail "no package $name $version in $build/packages: $(ls "$build/packages")"
  debs+=("$deb")
done

remove() { apt_get remove --purge "${packages[@]}" >/dev/null 2>&1 || true; }
trap remove EXIT
apt_get install "${debs[@]}" >"$build/install.log" 2>&1 || { cat "$build/install.log"; fail "apt-get install failed"; }

# The version, from the one place it is set, in everything that carries it.
for name in "${packages[@]}"; do
  have="$(dpkg-query -W -f='${Version}' "$name")"
  [ "${have%-*}" = "$version" ] || fail "package $name has version $have, not $version"
done
library="$(dpkg -L libwpgfilter0 | grep -E '/libwpgfilter\.so\.[0-9]+\.[0-9]+\.[0-9]+$')"
[ "$(basename "$library")" = "libwpgfilter.so.$version" ] || fail "the library file is $library"
soname="$(objdump -p "$library" | sed -n 's/^ *SONAME *//p')"
[ "$soname" = "libwpgfilter.so.$major" ] || fail "SONAME $soname, not libwpgfilter.so.$major"
# (Each listing is taken whole before grep looks at it: grep -q stops reading at the first match.)
grep -q "libwpgfilter.so.$major " <<<"$(ldconfig -p)" || fail "the library package did not run ldconfig"
[ "$(pkg-config --modversion wpgfilter)" = "$version" ] || fail "wpgfilter.pc has $(pkg-config --modversion wpgfilter)"
[ "$(wpgconv --version)" = "wpgconv $version"$'\n'"wpgfilter library $version" ] ||
  fail "wpgconv --version says: $(wpgconv --version)"

# Hosts against the installed files alone.
scratch="$build/installed-hosts"
rm -rf "$scratch" && mkdir -p "$scratch"
# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -Wpedantic -Werror $(pkg-config --cflags wpgfilter) "$src/tests/packaging/consumer.c" \
  -o "$scratch/consumer-pc" $(pkg-config --libs wpgfilter)
cmake -S "$src/tests/packaging/package" -B "$scratch/package" -G Ninja -DWANT_VERSION="$version" >/dev/null
cmake --build "$scratch/package" >/dev/null
for host in "$scratch/consumer-pc" "$scratch/package/consumer"; do
  grep -Eq "libwpgfilter\.so\.$major => (/usr)?/lib/" <<<"$(ldd "$host")" || fail "$host does not use the installed library"
  grep -Eq '^drawing: [1-9][0-9]* items' <<<"$("$host" "$src/examples/shapes.wpg")" || fail "$host did not read the drawing"
done

# The installed wpgconv and its manual.
grep -Eq "libwpgfilter\.so\.$major => (/usr)?/lib/" <<<"$(ldd /usr/bin/wpgconv)" || fail "wpgconv does not use the installed library"
wpgconv --quiet "$src/examples/shapes.wpg" -o "$scratch/shapes.svg"
wpgconv --quiet "$src/examples/mono.wpg" -o "$scratch/mono.png"
[ "$(head -c 5 "$scratch/shapes.svg")" = "<?xml" ] || fail "wpgconv wrote no SVG"
[ "$(head -c 8 "$scratch/mono.png" | od -An -tx1 | tr -d ' ')" = "89504e470d0a1a0a" ] || fail "wpgconv wrote no PNG"
[ "$(man -w wpgconv)" = "/usr/share/man/man1/wpgconv.1.gz" ] || fail "the manual page is at $(man -w wpgconv)"
grep -q "EXIT STATUS" <<<"$(MANWIDTH=80 man -P cat wpgconv 2>/dev/null)" || fail "man wpgconv shows no exit status"

remove
trap - EXIT
for name in "${packages[@]}"; do
  status="$(dpkg-query -W -f='${Status}' "$name" 2>/dev/null || true)"
  [[ "$status" != *" installed" ]] || fail "$name is still installed"
done
[ ! -e /usr/bin/wpgconv ] && [ ! -e "$library" ] || fail "files were left behind"
! grep -q "libwpgfilter.so.$major " <<<"$(ldconfig -p)" || fail "ldconfig still lists the library after the removal"
echo "Debian packages: ${packages[*]} $version built, installed, used and removed"
