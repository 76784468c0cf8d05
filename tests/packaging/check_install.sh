#!/usr/bin/env bash
# Installs the library as a distribution, a user and a relocated tree have it, and builds a host
# against each install two ways, a C99 one through pkg-config and a C++ one through the CMake
# package, and runs both on the example files:
#   /usr with the multiarch library folder, staged with DESTDIR; pkg-config with
#     PKG_CONFIG_SYSROOT_DIR (Ninja, Release);
#   /usr/local, staged with DESTDIR (Unix Makefiles, Debug);
#   a prefix of its own, the tree then moved elsewhere (Ninja Multi-Config, whose build and
#     install without --config must agree on one configuration).
# Last, a host that takes the source tree in with add_subdirectory, which must build the library
# alone and install nothing of it. Every host must print the same lines.
#
#   check_install.sh SOURCE_DIR SCRATCH_DIR VERSION C_COMPILER CXX_COMPILER
set -euo pipefail
src="$1"; scratch="$2"; version="$3"; cc="$4"; cxx="$5"
jobs=4
examples=("$src/examples/shapes.wpg" "$src/examples/mono.wpg")
rm -rf "$scratch" && mkdir -p "$scratch"
unset PKG_CONFIG_PATH PKG_CONFIG_SYSROOT_DIR PKG_CONFIG_LIBDIR DESTDIR

fail() { echo "check_install: $*" >&2; exit 1; }

# Runs a built host on the examples; the first host's lines are what every later one must print.
expected=""
run_host() {
  local what="$1"; shift
  local out=""
  local file
  for file in "${examples[@]}"; do
    out+="$("$@" "$file")"$'\n'
  done
  if [ -z "$expected" ]; then
    grep -Eq '^drawing: [1-9][0-9]* items, [1-9][0-9]* attributes, end$' <<<"$out" ||
      fail "$what: unexpected output: $out"
    grep -Eq '^bitmap [1-9][0-9]* x ([1-9][0-9]*), 1 bits: \1 rows, [1-9][0-9]* bytes not 0, end$' <<<"$out" ||
      fail "$what: unexpected output: $out"
    expected="$out"
  elif [ "$out" != "$expected" ]; then
    fail "$what printed"$'\n'"$out"$'\n'"where the first host printed"$'\n'"$expected"
  fi
  echo "$what: ok"
}

# library_build DIR GENERATOR BUILD_TYPE [cmake options...]: the library alone; an empty build
# type leaves the choice to the project.
library_build() {
  local dir="$1" generator="$2" type="$3"; shift 3
  local choice=()
  [ -n "$type" ] && choice=(-DCMAKE_BUILD_TYPE="$type")
  cmake -S "$src" -B "$dir" -G "$generator" "${choice[@]}" -DCMAKE_CXX_COMPILER="$cxx" \
    -DWPGFILTER_BUILD_TESTS=OFF -DWPGFILTER_BUILD_TOOLS=OFF -DWPGFILTER_BUILD_FUZZ=OFF \
    -DWPGFILTER_BUILD_BENCH=OFF "$@" >"$dir.log" 2>&1 || { cat "$dir.log"; fail "configure failed"; }
  cmake --build "$dir" -j "$jobs" >>"$dir.log" 2>&1 || { cat "$dir.log"; fail "build failed"; }
}

# same_dir A B: both name the same existing folder.
same_dir() { [ -d "$1" ] && [ "$(realpath "$1")" = "$(realpath "$2")" ]; }

# pkg_config_host NAME LIBDIR INCLUDEDIR: checks what pkg-config says against the folders the
# files really went to, then builds and runs the C99 host with its flags.
pkg_config_host() {
  local name="$1" libdir="$2" includedir="$3"
  pkg-config --exact-version="$version" wpgfilter || fail "$name: pkg-config has not version $version"
  local cflags libs flag
  cflags="$(pkg-config --cflags wpgfilter)"
  libs="$(pkg-config --libs wpgfilter)"
  for flag in $cflags; do
    case "$flag" in -I*) same_dir "${flag#-I}" "$includedir" || fail "$name: $flag, not $includedir" ;; esac
  done
  for flag in $libs; do
    case "$flag" in -L*) same_dir "${flag#-L}" "$libdir" || fail "$name: $flag, not $libdir" ;; esac
  done
  [[ " $cflags " == *" -I"* ]] || fail "$name: no -I in '$cflags'"
  [[ " $libs " == *" -L"* ]] || fail "$name: no -L in '$libs'"
  # shellcheck disable=SC2086
  "$cc" -std=c99 -Wall -Wextra -Wpedantic -Werror $cflags "$src/tests/packaging/consumer.c" \
    -o "$scratch/$name-pc" $libs
  run_host "$name, pkg-config" env LD_LIBRARY_PATH="$libdir" "$scratch/$name-pc"
}

# package_host NAME PREFIX: the C++ host through find_package(wpgfilter VERSION EXACT).
package_host() {
  local name="$1" prefix="$2"
  local dir="$scratch/$name-package"
  cmake -S "$src/tests/packaging/package" -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_PREFIX_PATH="$prefix" -DWANT_VERSION="$version" >"$dir.log" 2>&1 ||
    { cat "$dir.log"; fail "$name: find_package failed"; }
  cmake --build "$dir" >>"$dir.log" 2>&1 || { cat "$dir.log"; fail "$name: the find_package host did not build"; }
  grep -q "libwpgfilter.so.0 => $(realpath "$prefix")/" <<<"$(ldd "$dir/consumer")" ||
    fail "$name: the find_package host does not use the library in $prefix: $(ldd "$dir/consumer")"
  run_host "$name, find_package" "$dir/consumer"
}

# /usr: the library folder is the multiarch one where the platform has it.
stage="$scratch/usr-stage"
library_build "$scratch/usr-build" Ninja Release -DCMAKE_INSTALL_PREFIX=/usr
DESTDIR="$stage" cmake --install "$scratch/usr-build" >/dev/null
pc="$(find "$stage" -name wpgfilter.pc)"
libdir="$(dirname "$(dirname "$pc")")"
arch="$("$cc" -print-multiarch 2>/dev/null || true)"
if [ -n "$arch" ]; then
  [ "$libdir" = "$stage/usr/lib/$arch" ] || fail "/usr: library folder $libdir, not usr/lib/$arch"
fi
[ -e "$libdir/libwpgfilter.so.0" ] || fail "/usr: no libwpgfilter.so.0 in $libdir"
PKG_CONFIG_SYSROOT_DIR="$stage" PKG_CONFIG_LIBDIR="$libdir/pkgconfig" \
  pkg_config_host usr "$libdir" "$stage/usr/include"
package_host usr "$stage/usr"

# /usr/local, staged the same way.
stage="$scratch/local-stage"
library_build "$scratch/local-build" "Unix Makefiles" Debug -DCMAKE_INSTALL_PREFIX=/usr/local
DESTDIR="$stage" cmake --install "$scratch/local-build" >/dev/null
libdir="$stage/usr/local/lib"
[ -e "$libdir/pkgconfig/wpgfilter.pc" ] || fail "/usr/local: no wpgfilter.pc in $libdir/pkgconfig"
PKG_CONFIG_LIBDIR="$libdir/pkgconfig" pkg_config_host local "$libdir" "$stage/usr/local/include"
package_host local "$stage/usr/local"

# A prefix of its own, then moved: nothing may point back to where it was installed.
library_build "$scratch/moved-build" "Ninja Multi-Config" ""
cmake --install "$scratch/moved-build" --prefix "$scratch/first-prefix" >"$scratch/moved-install.log" 2>&1 ||
  { cat "$scratch/moved-install.log"; fail "moved: the install without --config failed"; }
mv "$scratch/first-prefix" "$scratch/moved-prefix"
prefix="$scratch/moved-prefix"
libdir="$(dirname "$(dirname "$(find "$prefix" -name wpgfilter.pc)")")"
if grep -rq "first-prefix" "$prefix"; then
  fail "moved: files name the first prefix: $(grep -rl first-prefix "$prefix")"
fi
PKG_CONFIG_LIBDIR="$libdir/pkgconfig" pkg_config_host moved "$libdir" "$prefix/include"
package_host moved "$prefix"

# As a subproject: the library and its alias only, quiet, and nothing installed.
dir="$scratch/subproject"
cmake -S "$src/tests/packaging/subproject" -B "$dir" -G Ninja -DCMAKE_C_COMPILER="$cc" \
  -DCMAKE_CXX_COMPILER="$cxx" -DWPGFILTER_SOURCE_DIR="$src" >"$dir.log" 2>&1 ||
  { cat "$dir.log"; fail "the add_subdirectory host did not configure"; }
if grep -q "wpgfilter:" "$dir.log"; then
  fail "as a subproject wpgfilter reports optional parts: $(grep "wpgfilter:" "$dir.log")"
fi
cmake --build "$dir" -j "$jobs" >>"$dir.log" 2>&1 || { cat "$dir.log"; fail "the add_subdirectory host did not build"; }
for part in tests tools fuzz bench; do
  [ ! -e "$dir/wpgfilter/$part" ] || fail "as a subproject wpgfilter configured its $part"
done
built="$(cd "$dir/wpgfilter" && find . -name '*.a' -o -name '*.so*' -o -name 'wpgconv' | sort | tr '\n' ' ')"
[[ "$built" =~ ^\./libwpgfilter\.so\ \./libwpgfilter\.so\.[0-9]+\ \./libwpgfilter\.so\.[0-9.]+\ $ ]] ||
  fail "as a subproject wpgfilter built more than the library: $built"
run_host "add_subdirectory" "$dir/consumer"
cmake --install "$dir" --prefix "$scratch/subproject-prefix" >/dev/null
installed="$(cd "$scratch/subproject-prefix" && find . -type f -o -type l | sort | tr '\n' ' ')"
[ "$installed" = "./bin/consumer " ] || fail "as a subproject wpgfilter installed files of its own: $installed"

echo "installs for /usr, /usr/local and a moved prefix, and the subproject, all work"
