#!/usr/bin/env bash
# Configures and builds into build/ (executables land in build/bin).
# With arguments, builds just those targets. QUENMORI_BUILD_DIR and
# QUENMORI_CMAKE_FLAGS choose another folder and extra settings (the sanitizer
# build of CI uses them); QUENMORI_JOBS caps the parallel compiles (default:
# every core).
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${QUENMORI_BUILD_DIR:-build}"
launcher=()
if command -v ccache >/dev/null; then
  # ccache caches compiles that use the shared precompiled headers only when
  # told to accept that their macros and timestamps are checked by the compiler.
  launcher=("-DCMAKE_CXX_COMPILER_LAUNCHER=env;CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime;ccache")
fi
# shellcheck disable=SC2086
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE="${QUENMORI_BUILD_TYPE:-Release}" "${launcher[@]}" ${QUENMORI_CMAKE_FLAGS:-} >/dev/null
targets=()
for t in "$@"; do
  targets+=(--target "$t")
done
cmake --build "$dir" -j"${QUENMORI_JOBS:-$(nproc)}" "${targets[@]}"
