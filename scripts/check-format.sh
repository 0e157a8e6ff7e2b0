#!/usr/bin/env bash
# Fails, naming each file, when a C++ source of the project is not as .clang-format lays it out.
# Run with --fix to lay them out in place.
set -euo pipefail
cd "$(dirname "$0")/.."

fix=""
[ "${1:-}" = "--fix" ] && fix=yes
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
else
  mapfile -t files < <(find . -path ./build\* -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
fi
if [ -n "$fix" ]; then
  clang-format -i -- "${files[@]}"
  exit 0
fi
mapfile -t off < <(printf '%s\0' "${files[@]}" |
  xargs -0 -P "$(nproc)" -n 8 sh -c \
    'for f; do clang-format --dry-run -Werror -- "$f" >/dev/null 2>&1 || echo "$f"; done' sh)
if ((${#off[@]})); then
  echo "not laid out as .clang-format says (bash scripts/check-format.sh --fix):" >&2
  printf '  %s\n' "${off[@]}" >&2
  exit 1
fi
echo "format: ${#files[@]} files as .clang-format lays them out"
