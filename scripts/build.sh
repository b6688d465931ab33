#!/usr/bin/env bash
# Configures and builds into build/ (executables land in build/bin).
# With arguments, builds just those targets. QUENMORI_BUILD_DIR and
# QUENMORI_CMAKE_FLAGS choose another folder and extra settings (the sanitizer
# build of CI uses them).
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${QUENMORI_BUILD_DIR:-build}"
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# shellcheck disable=SC2086
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE="${QUENMORI_BUILD_TYPE:-Release}" "${launcher[@]}" ${QUENMORI_CMAKE_FLAGS:-} >/dev/null
targets=()
for t in "$@"; do
  targets+=(--target "$t")
done
cmake --build "$dir" -j"$(nproc)" "${targets[@]}"
