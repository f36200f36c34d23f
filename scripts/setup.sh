#!/usr/bin/env bash
# Installs the missing Debian packages and builds.
#
#   scripts/setup.sh            the programs only (packages.txt; build/)
#   scripts/setup.sh --all      also the tests and benchmarks (test-packages.txt),
#                               and the same tree with AddressSanitizer and
#                               UndefinedBehaviorSanitizer (build-asan/)
#
# Safe to run again: every step is quick when done.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
all=false
[[ "${1:-}" == "--all" ]] && all=true

lists=("$top/scripts/packages.txt")
$all && lists+=("$top/scripts/test-packages.txt")
missing=()
while read -r pkg; do
  [[ -z "$pkg" || "$pkg" == \#* ]] && continue
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done < <(cat "${lists[@]}")
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=""
  [[ $(id -u) -ne 0 ]] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

jobs=$(nproc)
# Configures dir with the given options once, and again after the test
# packages arrived (the tests are left out while GoogleTest is missing).
configure() {
  local dir=$1; shift
  if [[ ! -f "$dir/build.ninja" ]] || { $all && ! grep -q '^GTest_DIR:PATH=/' "$dir/CMakeCache.txt"; }; then
    cmake -S "$top" -B "$dir" -G Ninja "$@" >/dev/null
  fi
}

configure "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
if ! $all; then
  cmake --build "$top/build" -j"$jobs" --target rivodiva rivodiva-toolkit
  exit 0
fi
cmake --build "$top/build" -j"$jobs"
configure "$top/build-asan" -DCMAKE_BUILD_TYPE=Debug -DRV_SANITIZE=ON -DRV_BENCHMARKS=OFF
cmake --build "$top/build-asan" -j"$jobs"
