#!/usr/bin/env bash
# Fails when a C++ file of the tree differs from what clang-format makes of it with the
# checked-in .clang-format, and lists those files. `scripts/check-format.sh --fix` rewrites them.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh clang-format

fix=0
[ "${1:-}" = "--fix" ] && fix=1
differ=()
while IFS= read -r -d '' file; do
  if ! clang-format --style=file "$file" | cmp -s - "$file"; then
    differ+=("$file")
    [ "$fix" -eq 1 ] && clang-format --style=file -i "$file"
  fi
done < <(git ls-files -z '*.cpp' '*.h')

if [ "${#differ[@]}" -gt 0 ] && [ "$fix" -eq 0 ]; then
  echo "clang-format would change ${#differ[@]} file(s):" >&2
  printf '  %s\n' "${differ[@]}" >&2
  echo "run: bash scripts/check-format.sh --fix" >&2
  exit 1
fi
echo "Format: ${#differ[@]} file(s) $( [ "$fix" -eq 1 ] && echo rewritten || echo differ)."
