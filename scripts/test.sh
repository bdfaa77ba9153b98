#!/usr/bin/env bash
# Builds everything and runs the whole test suite (unit tests, plug-in binary tests, sanitizer runs).
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${SORVANTA_BUILD_DIR:-$top/build}"
jobs="${SORVANTA_JOBS:-$(nproc)}"

bash "$top/scripts/setup.sh"
export CCACHE_BASEDIR="$top"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" >/dev/null
cmake --build "$build" --parallel "$jobs"

# Plug-in tests must not pick up copies installed in the user's folders.
export HOME="$(mktemp -d)"
trap 'rm -rf "$HOME"' EXIT
export XDG_CONFIG_HOME="$HOME/.config"

# The editor window test needs an X display: give the suite a virtual one when there is none.
display=()
[ -n "${DISPLAY:-}" ] || display=(xvfb-run -a -s "-screen 0 1280x1024x24")
"${display[@]}" ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --timeout 600

if [ -f "$top/tests/sanitizer/CMakeLists.txt" ]; then
  tsan="$build-tsan"
  cmake -S "$top" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVANTA_SANITIZER=thread "${launcher[@]}" >/dev/null
  cmake --build "$tsan" --parallel "$jobs"
  ctest --test-dir "$tsan" --output-on-failure --parallel "$jobs" --timeout 900
fi
