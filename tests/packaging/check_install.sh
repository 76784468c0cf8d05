#!/usr/bin/env bash
# Installs the build into a scratch prefix, then builds and runs a consumer through pkg-config and
# through the CMake package.
set -euo pipefail
build="$1"; src="$2"; scratch="$3"
rm -rf "$scratch" && mkdir -p "$scratch"
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
libdir="$(dirname "$(find "$scratch/prefix" -name wpgfilter.pc)")/.."
export PKG_CONFIG_PATH="$libdir/pkgconfig"
cc -std=c99 -Wall -Wpedantic -Werror $(pkg-config --cflags wpgfilter) "$src/consumer.c" \
  -o "$scratch/consumer-pc" $(pkg-config --libs wpgfilter)
LD_LIBRARY_PATH="$libdir" "$scratch/consumer-pc"
cmake -S "$src" -B "$scratch/consumer" -DCMAKE_PREFIX_PATH="$scratch/prefix" >/dev/null
cmake --build "$scratch/consumer" >/dev/null
LD_LIBRARY_PATH="$libdir" "$scratch/consumer/consumer"
echo "installed package works through pkg-config and find_package"
