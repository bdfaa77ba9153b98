#!/usr/bin/env bash
# Builds everything and runs the whole test suite: unit tests, plug-in binary tests and the
# ThreadSanitizer run of the concurrent engine and analyzer tests. Fails as well on a file clang-format
# would change and on a compiler warning in the project's own sources.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${SORVANTA_BUILD_DIR:-$top/build}"
tsan="$build-tsan"
jobs="${SORVANTA_JOBS:-$(nproc)}"

sanitized=false
[ -f "$top/tests/sanitizer/CMakeLists.txt" ] && sanitized=true

bash "$top/scripts/setup.sh"
bash "$top/scripts/check-format.sh"

SORVANTA_CMAKE_ARGS="-DSORVANTA_WARNINGS_AS_ERRORS=ON" bash "$top/scripts/build.sh"
if $sanitized; then
  SORVANTA_BUILD_DIR="$tsan" SORVANTA_BUILD_TYPE=RelWithDebInfo \
    SORVANTA_CMAKE_ARGS="-DSORVANTA_SANITIZER=thread -DSORVANTA_WARNINGS_AS_ERRORS=ON" bash "$top/scripts/build.sh"
fi

# Plug-in tests must not pick up copies installed in the user's folders.
export HOME="$(mktemp -d)"
trap 'rm -rf "$HOME"' EXIT
export XDG_CONFIG_HOME="$HOME/.config"

# The editor window test needs an X display: give the suite a virtual one when there is none.
display=()
[ -n "${DISPLAY:-}" ] || display=(xvfb-run -a -s "-screen 0 1280x1024x24")
"${display[@]}" ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --timeout 600
if $sanitized; then
  ctest --test-dir "$tsan" --output-on-failure --parallel "$jobs" --timeout 900
fi
