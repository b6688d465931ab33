#!/usr/bin/env bash
# Cross-builds the program, the companion, the window modules and every test
# for 64-bit Windows into build-windows/ (QUENMORI_WINDOWS_BUILD_DIR chooses
# another folder), against the libraries dependencies.sh builds. With
# arguments, builds just those targets. QUENMORI_JOBS caps the parallel
# compiles. ctest in that folder runs the tests under Wine (test.sh).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cd "$here/../.."
prefix="$("$here/dependencies.sh")"
dir="${QUENMORI_WINDOWS_BUILD_DIR:-build-windows}"
export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig"
export PKG_CONFIG_PATH=
mkdir -p "$dir"
dir="$(cd "$dir" && pwd)"
# CMake keeps the libraries' folders it found at the first configure: when the
# dependencies were built anew (another prefix), the build folder starts over.
if [ -f "$dir/CMakeCache.txt" ] && [ "$(cat "$dir/dependency-prefix" 2>/dev/null)" != "$prefix" ]; then
  rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
fi
echo "$prefix" >"$dir/dependency-prefix"
# Wine's offscreen platform finds no font of its own and would measure every
# character as a box a full em wide, which no clinic's screen does: the tests
# take the fonts of the packages the Linux program depends on, from a folder
# of links (Qt reads one folder, not its subfolders).
fonts="$dir/fonts"
rm -rf "$fonts"
mkdir -p "$fonts"
for package in $(sed -n 's/^set(QM_FONT_PACKAGES \(.*\))$/\1/p' CMakeLists.txt); do
  dpkg -L "$package" 2>/dev/null | grep -E '\.(ttf|ttc|otf)$' | while IFS= read -r font; do
    ln -sf "$font" "$fonts/"
  done
done
# Every Windows program of the build runs under Wine through this, ctest's
# tests too (CMAKE_CROSSCOMPILING_EMULATOR): a Wine prefix of the build
# folder's own, the libraries' folder on the DLL search path, no Wine chatter.
cat >"$dir/wine-run.sh" <<WRAPPER
#!/usr/bin/env bash
export WINEPREFIX="\${WINEPREFIX:-$dir/wine-prefix}"
export WINEDEBUG="\${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="\${WINEDLLOVERRIDES:-winemenubuilder.exe=d;mscoree,mshtml=}"
export WINEPATH="Z:${prefix//\//\\}\\bin;Z:${dir//\//\\}\\bin"
# Wine keeps the host's QT_ variables from Windows programs, but passes each
# WINEQT_ one on under its own name: the tests' QT_QPA_PLATFORM=offscreen,
# and QtTest's log on the output rather than the debugger's.
export QT_FORCE_STDERR_LOGGING=1
export QT_QPA_FONTDIR="\${QT_QPA_FONTDIR:-Z:$fonts}"
for name in \$(compgen -e | grep '^QT_'); do
  export "WINE\$name=\${!name}"
done
exec /usr/lib/wine/wine64 "\$@"
WRAPPER
chmod +x "$dir/wine-run.sh"
launcher=()
if command -v ccache >/dev/null; then
  launcher=("-DCMAKE_CXX_COMPILER_LAUNCHER=env;CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime;ccache")
fi
# shellcheck disable=SC2086
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="${QUENMORI_BUILD_TYPE:-Release}" "${launcher[@]}" \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/windows-x86_64.cmake" -DQUENMORI_WINDOWS_PREFIX="$prefix" \
  -DCMAKE_PREFIX_PATH="$prefix" -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$dir/wine-run.sh" ${QUENMORI_CMAKE_FLAGS:-} >/dev/null
targets=()
for t in "$@"; do
  targets+=(--target "$t")
done
cmake --build "$dir" -j"${QUENMORI_JOBS:-$(nproc)}" "${targets[@]}"
