#!/usr/bin/env bash
# Builds everything and runs all tests (core, tool and headless window tests).
# Arguments go to CMake (.ci/run passes -DKVELTA_WERROR=ON).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
bash "$root/scripts/build.sh" "$@"
cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 600
