#!/usr/bin/env bash
# Sets up the machine (scripts/setup.sh), configures a build in $SORVANTA_BUILD_DIR (default build/,
# type $SORVANTA_BUILD_TYPE, default Release, extra CMake options in $SORVANTA_CMAKE_ARGS) and builds the
# given targets (all when none are given).
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${SORVANTA_BUILD_DIR:-$top/build}"
jobs="${SORVANTA_JOBS:-$(nproc)}"

bash "$top/scripts/setup.sh"
export CCACHE_BASEDIR="$top"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
read -r -a extra <<< "${SORVANTA_CMAKE_ARGS:-}"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${SORVANTA_BUILD_TYPE:-Release}" "${launcher[@]}" "${extra[@]}" >/dev/null
targets=()
[ "$#" -gt 0 ] && targets=(--target "$@")
cmake --build "$build" --parallel "$jobs" "${targets[@]}"
