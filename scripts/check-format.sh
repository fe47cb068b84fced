#!/usr/bin/env bash
# The C++ sources are kept as .clang-format lays them out. Prints the files that
# differ and fails; `bash scripts/check-format.sh --fix` formats them in place.
# One version of clang-format (Debian 12's) so that every machine agrees.
set -euo pipefail
cd "$(dirname "$0")/.."
format=$(command -v clang-format-14 || true)
if [ -z "$format" ]; then
    echo "check-format: clang-format-14 is missing (apt-get install clang-format-14)" >&2
    exit 2
fi
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
    "$format" -i "${files[@]}"
    exit 0
fi
differ=()
for f in "${files[@]}"; do
    if ! "$format" --dry-run --Werror "$f" >/dev/null 2>&1; then differ+=("$f"); fi
done
if [ ${#differ[@]} -gt 0 ]; then
    echo "check-format: ${#differ[@]} file(s) differ from .clang-format:" >&2
    printf '  %s\n' "${differ[@]}" >&2
    echo "run: bash scripts/check-format.sh --fix" >&2
    exit 1
fi
echo "check-format: ${#files[@]} files as .clang-format lays them out"
