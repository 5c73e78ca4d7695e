#!/usr/bin/env bash
# Fails when a C++ file under src/, tests/, bench/ or tools/ differs from what clang-format makes of it
# with the project's .clang-format, naming each difference.
#   scripts/check-format.sh              every tracked file
#   scripts/check-format.sh FILE...      the files named
# To apply the format instead: clang-format -i FILE...
set -euo pipefail
cd "$(dirname "$0")/.."

command -v clang-format > /dev/null || {
  echo "check-format: clang-format is not installed (bash scripts/deps.sh test installs it)" >&2
  exit 2
}

if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files -- 'src/*.h' 'src/*.cpp' 'tests/*.h' 'tests/*.cpp' 'bench/*.h' \
    'bench/*.cpp' 'tools/*.h' 'tools/*.cpp')
fi
[ ${#files[@]} -eq 0 ] && exit 0

printf '%s\0' "${files[@]}" | xargs -0 -n 50 -P "${CORVEL_JOBS:-$(nproc)}" clang-format --dry-run -Werror
