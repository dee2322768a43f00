#!/usr/bin/env bash
# Fails, naming each file and line, when a C++ source differs from what clang-format makes of it
# with the committed .clang-format. To mend: clang-format -i on the files named.
set -euo pipefail
cd "$(dirname "$0")/.."
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
else
  mapfile -t files < <(find bench src tests -name '*.cpp' -o -name '*.h')
fi
if ! clang-format --dry-run -Werror "${files[@]}"; then
  echo "Some sources are not formatted: run clang-format -i on the files named above." >&2
  exit 1
fi
