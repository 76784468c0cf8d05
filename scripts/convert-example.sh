#!/usr/bin/env bash
# Converts an example drawing to SVG and PNG with wpgconv, installing and building what is
# missing first, and says where the pictures are.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
ensure_build_tools

dir="$ROOT/build/release"
echo "building wpgconv in $dir"
cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" --target wpgconv -j "$JOBS" >/dev/null

out="$ROOT/build/example"
mkdir -p "$out"
"$dir/tools/wpgconv" "$ROOT/examples/shapes.wpg" -o "$out/shapes.svg"
"$dir/tools/wpgconv" "$ROOT/examples/shapes.wpg" -o "$out/shapes.png"
echo "The picture is at $out/shapes.svg (and as PNG at $out/shapes.png)."
