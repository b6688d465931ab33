#!/usr/bin/env bash
# Configures and builds into build/ (executables land in build/bin).
set -euo pipefail
cd "$(dirname "$0")/.."
build_type=${QUENMORI_BUILD_TYPE:-Release}
cmake -S . -B build -DCMAKE_BUILD_TYPE="$build_type" >/dev/null
cmake --build build -j"$(nproc)"
