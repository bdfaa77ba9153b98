#!/usr/bin/env bash
# Fails when clang-format 14 (installed by scripts/setup.sh) would change any of the project's C++
# files under source/, tests/ or bench/; `clang-format-14 -i <file>` formats one.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
formatter="$(command -v clang-format-14 || true)"
if [ -z "$formatter" ]; then
  echo "check-format: clang-format-14 not found; run scripts/setup.sh" >&2
  exit 1
fi
cd "$top"
mapfile -t files < <(find source tests bench -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
if ! "$formatter" --dry-run -Werror "${files[@]}"; then
  echo "check-format: the files above differ from .clang-format" >&2
  exit 1
fi
echo "check-format: ${#files[@]} files formatted"
