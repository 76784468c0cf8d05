# Shared by the project's scripts: installs what a fresh machine lacks, and builds.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="$(nproc 2>/dev/null || echo 2)"

# Installs the Debian packages given that are not installed yet.
ensure_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get -o DPkg::Lock::Timeout=300 update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=300 install -y -qq \
    --no-install-recommends "${missing[@]}" >/dev/null
}

ensure_build_tools() {
  ensure_packages cmake ninja-build make g++ clang libclang-rt-14-dev pkg-config libgtest-dev libgmock-dev \
    libbenchmark-dev libcairo2-dev zlib1g-dev libxml2-dev groff-base \
    libagg-dev libdeflate-dev parallel openssh-client openssh-server rsync
}

# What the browser test of the page needs: Chromium, and node unless one is on the PATH already
# (Debian's npm is not needed, and must not replace a node that brings its own).
ensure_web_test_tools() {
  ensure_packages chromium
  command -v node >/dev/null || ensure_packages nodejs
}

# What the packaging stages need: Debian's package tools and a way to make a minimal root.
ensure_packaging_tools() {
  ensure_packages dpkg-dev file man-db mmdebstrap
}

# configure_and_build DIR [cmake options...]: warnings are errors in the project's own builds.
configure_and_build() {
  local dir="$1"; shift
  cmake -S "$ROOT" -B "$dir" -G Ninja -DWPGFILTER_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$JOBS"
}

# Runs a command as root, through sudo when the script is not root already.
as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# The clang build with AddressSanitizer and UndefinedBehaviorSanitizer; it also holds the fuzzer.
build_sanitized() {
  configure_and_build "$1" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DWPGFILTER_SANITIZE=address,undefined
}

# The 32-bit Windows cross compiler and GoogleTest's sources, from which the tests are built for it.
ensure_windows_tools() {
  ensure_packages g++-mingw-w64-i686 googletest
}

# Wine for running 32-bit Windows programs; its 32-bit half needs the i386 architecture.
ensure_wine() {
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
  fi
  ensure_packages wine wine32:i386
}
