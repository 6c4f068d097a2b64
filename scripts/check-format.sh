#!/usr/bin/env bash
# Fails when a C++ file of the tree differs from what clang-format makes of it with the
# checked-in .clang-format, and lists those files. `scripts/check-format.sh --fix` rewrites them.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh clang-format

fix=0
[ "${1:-}" = "--fix" ] && fix=1
# The files that differ, one clang-format a file, as many at once as there are processors.
differ=()
while IFS= read -r -d '' file; do
  differ+=("$file")
done < <(git ls-files -z '*.cpp' '*.h' | xargs -0 -r -n 16 -P "$(nproc)" sh -c \
  'for f; do clang-format --style=file "$f" | cmp -s - "$f" || printf "%s\0" "$f"; done' sh)
if [ "$fix" -eq 1 ] && [ "${#differ[@]}" -gt 0 ]; then clang-format --style=file -i "${differ[@]}"; fi

if [ "${#differ[@]}" -gt 0 ] && [ "$fix" -eq 0 ]; then
  echo "clang-format would change ${#differ[@]} file(s):" >&2
  printf '  %s\n' "${differ[@]}" >&2
  echo "run: bash scripts/check-format.sh --fix" >&2
  exit 1
fi
echo "Format: ${#differ[@]} file(s) $( [ "$fix" -eq 1 ] && echo rewritten || echo differ)."
