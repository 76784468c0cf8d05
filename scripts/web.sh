#!/usr/bin/env bash
# Builds the page into build/web/: index.html, its scripts and styles, and the filter compiled to
# WebAssembly with Debian's emscripten. Installs what is missing first. Open it through any static
# server, e.g. `python3 -m http.server -d build/web`, at http://localhost:8000/.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
ensure_packages emscripten cmake ninja-build
# emscripten's tools run on node and find their modules (acorn) in Debian's node folder, also when
# another node comes first on the PATH.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
# Only the library, the host layer and the page: tests, wpgconv and the rest need native libraries.
emcmake cmake -S "$ROOT" -B "$ROOT/build/web-cmake" -G Ninja -DCMAKE_BUILD_TYPE=Release -DWPGFILTER_WERROR=ON \
  -DWPGFILTER_BUILD_TESTS=OFF -DWPGFILTER_BUILD_TOOLS=OFF -DWPGFILTER_BUILD_FUZZ=OFF -DWPGFILTER_BUILD_BENCH=OFF \
  -DWPGFILTER_INSTALL=OFF -Wno-dev >/dev/null
cmake --build "$ROOT/build/web-cmake" -j "$JOBS" --target wpgweb
mkdir -p "$ROOT/build/web"
for f in index.html viewer.js worker.js viewer.css wpgweb.js wpgweb.wasm; do
  cp "$ROOT/build/web-cmake/web/$f" "$ROOT/build/web/$f"
done
echo "the page is in build/web/; open it with: python3 -m http.server -d build/web"
