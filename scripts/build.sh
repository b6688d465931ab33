#!/usr/bin/env bash
# Configures and builds into build/ (executables land in build/bin).
# With arguments, builds just those targets.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE="${QUENMORI_BUILD_TYPE:-Release}" >/dev/null
targets=()
for t in "$@"; do
  targets+=(--target "$t")
done
cmake --build build -j"$(nproc)" "${targets[@]}"
