#!/usr/bin/env bash
# Builds every library the Windows build needs, for x86_64-w64-mingw32, from
# Debian's own source packages, into one prefix. The prefix is kept under
# ${XDG_CACHE_HOME:-~/.cache}/quenmori-windows/<hash>, the hash taken over this
# script, the files it compiles and the versions of the source packages, so a
# second run costs nothing. Progress goes to stderr; the prefix's path is the
# one line on stdout. QUENMORI_WINDOWS_JOBS caps the parallel compiles.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
"$here/setup.sh" >&2

jobs="${QUENMORI_WINDOWS_JOBS:-$(nproc)}"
cache="${XDG_CACHE_HOME:-$HOME/.cache}/quenmori-windows"
host=x86_64-w64-mingw32
toolchain="$root/cmake/windows-x86_64.cmake"
packages=(qt6-base qt6-charts qt6-translations openssl sqlcipher libsodium libxlsxwriter freexl minizip postgresql-15 mdbtools)

say() { printf '%s\n' "$*" >&2; }

# The versions apt would fetch, without fetching them.
versions="$(cd /tmp && apt-get source --print-uris "${packages[@]}" 2>/dev/null | awk '$2 ~ /\.dsc$/ {print $2}' | sort)"
if [ "$(printf '%s\n' "$versions" | grep -c .)" -ne "${#packages[@]}" ]; then
  say "找不到全部源码包（需要 deb-src 源）：${packages[*]}"
  exit 1
fi
# Debian's mirror here lacks mdbtools' orig tarball. The same upstream
# release is taken from the shared sources beside the clone when it is there
# (QUENMORI_MDBTOOLS_TARBALL names another copy); without either the Windows
# programs are built without the old database's migration, which then says
# so, and its tests skip. Whether the copy is at hand is part of the hash.
mdbtools_tarball="${QUENMORI_MDBTOOLS_TARBALL:-$root/../shared/sources/mdbtools-1.0.0.tar.gz}"
mdbtools_copy=absent
[ -f "$mdbtools_tarball" ] && mdbtools_copy=present
hash="$( (cat "$0" "$here"/compat/* "$toolchain"; printf '%s\n' "$versions" "mdbtools copy $mdbtools_copy"
  "$host-g++-posix" --version | head -1) |
  sha256sum | cut -c1-16)"
prefix="$cache/$hash"
if [ -f "$prefix/.complete" ]; then
  say "Windows 依赖库已在缓存中：$prefix"
  if [ -f "$prefix/.built/mdbtools-absent" ]; then
    say "   （构建时没有 mdbtools 的源码：Windows 版不含旧数据库的迁移）"
  fi
  echo "$prefix"
  exit 0
fi

work="$cache/work-$hash"
downloads="$cache/sources"
mkdir -p "$prefix"/{bin,lib,include,.built} "$work" "$downloads"
export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig"
export PKG_CONFIG_PATH=
export QUENMORI_WINDOWS_PREFIX="$prefix"
started_all=$SECONDS

# Each package's source tree, unpacked with Debian's patches applied.
unpack() {
  local package="$1" dsc
  dsc="$(printf '%s\n' "$versions" | grep "^${package}_" | head -1)"
  if [ ! -f "$downloads/$dsc" ] || ! (cd "$downloads" && dpkg-source --no-check -x "$dsc" "$work/$package.tmp" >/dev/null 2>&1); then
    rm -rf "$work/$package.tmp"
    (cd "$downloads" && apt-get source --download-only "$package" >/dev/null 2>&1) || return 1
  fi
  rm -rf "$work/$package.tmp" "$work/$package"
  (cd "$downloads" && dpkg-source --no-check -x "$dsc" "$work/$package" >/dev/null)
}

# Runs one package's build once: a stamp in the prefix marks it done, so an
# interrupted run carries on where it stopped.
step() {
  local name="$1" began=$SECONDS
  shift
  if [ -f "$prefix/.built/$name" ]; then
    return 0
  fi
  say "== $name"
  # Run apart, so that errexit holds inside (it is off in an if's condition).
  ("$@") >"$work/$name.log" 2>&1 &
  if ! wait $!; then
    say "构建 $name 失败，日志：$work/$name.log"
    tail -30 "$work/$name.log" >&2
    exit 1
  fi
  touch "$prefix/.built/$name"
  say "   $name：$((SECONDS - began)) 秒"
}

configure_flags=(--host="$host" --prefix="$prefix" --enable-shared --disable-static)
# libtool makes a DLL only when told the library leaves no symbol undefined.
dll_ldflags="-L$prefix/lib -no-undefined"

build_runtime() {
  # The compiler's own DLLs and zlib from Debian's mingw packages, beside the libraries.
  local gcc_dir
  gcc_dir="$(dirname "$("$host-g++-posix" -print-libgcc-file-name)")"
  cp "$gcc_dir/libstdc++-6.dll" "$gcc_dir/libgcc_s_seh-1.dll" "/usr/$host/lib/libwinpthread-1.dll" \
    "/usr/$host/lib/zlib1.dll" "$prefix/bin/"
  # zlib's headers too: libxlsxwriter looks for them beside minizip's.
  cp "/usr/$host/include/zlib.h" "/usr/$host/include/zconf.h" "$prefix/include/"
}

build_compat() {
  # iconv over the system's code pages, and UTF-8 file names, for FreeXL and libmdb.
  # A DLL of its own: libtool links a DLL only with other DLLs.
  "$host-gcc-posix" -O2 -Wall -Wextra -shared "$here/compat/iconv.c" -o "$prefix/bin/quenmori-compat.dll" \
    -Wl,--out-implib,"$prefix/lib/libiconv.dll.a"
  cp "$here/compat/iconv.h" "$here/compat/localcharset.h" "$here/compat/utf8_paths.h" "$prefix/include/"
}

build_openssl() {
  unpack openssl
  cd "$work/openssl"
  ./Configure mingw64 --cross-compile-prefix="$host-" shared no-tests --prefix="$prefix" --libdir=lib
  make -j"$jobs" build_sw
  make install_sw
}

build_sqlcipher() {
  unpack sqlcipher
  cd "$work/sqlcipher"
  # The amalgamation is made by the host's tools, then compiled for Windows
  # with Debian's own options.
  mkdir -p host && cd host
  ../configure --enable-tempstore=yes --disable-tcl
  make sqlite3.c
  local cflags=(-O2 -fno-strict-aliasing -DSQLITE_SECURE_DELETE -DSQLITE_ENABLE_COLUMN_METADATA
    -DSQLITE_ENABLE_FTS3 -DSQLITE_ENABLE_RTREE=1 -DSQLITE_SOUNDEX=1 -DSQLITE_ENABLE_UNLOCK_NOTIFY
    -DSQLITE_OMIT_LOOKASIDE=1 -DSQLITE_ENABLE_UPDATE_DELETE_LIMIT=1 -DSQLITE_MAX_SCHEMA_RETRY=25
    -DSQLITE_HAS_CODEC -DSQLCIPHER_CRYPTO_OPENSSL -DSQLITE_TEMP_STORE=2 -DSQLITE_THREADSAFE=1
    -DSQLITE_OS_WIN=1 -DSQLITE_API=__declspec\(dllexport\))
  "$host-gcc-posix" "${cflags[@]}" -I"$prefix/include" -shared -o "$prefix/bin/libsqlcipher-0.dll" sqlite3.c \
    -Wl,--out-implib,"$prefix/lib/libsqlcipher.dll.a" -L"$prefix/lib" -lcrypto
  mkdir -p "$prefix/include/sqlcipher" "$prefix/lib/pkgconfig"
  cp sqlite3.h "$prefix/include/sqlcipher/"
  cp ../src/sqlite3ext.h "$prefix/include/sqlcipher/" 2>/dev/null || true
  cat >"$prefix/lib/pkgconfig/sqlcipher.pc" <<EOF
prefix=$prefix
Name: SQLCipher
Description: SQLite with encryption
Version: 3.4.1
Libs: -L\${prefix}/lib -lsqlcipher
Cflags: -I\${prefix}/include/sqlcipher -I\${prefix}/include
EOF
}

build_libsodium() {
  unpack libsodium
  cd "$work/libsodium"
  autoreconf -fi
  ./configure "${configure_flags[@]}"
  make -j"$jobs" LDFLAGS="$dll_ldflags"
  make install
}

build_minizip() {
  unpack minizip
  cd "$work/minizip"
  autoreconf -fi
  ./configure "${configure_flags[@]}" CPPFLAGS="-I$prefix/include -include utf8_paths.h" \
    LDFLAGS="-L$prefix/lib" LIBS="-liconv"
  make -j"$jobs" LDFLAGS="$dll_ldflags"
  make install
}

build_libxlsxwriter() {
  unpack libxlsxwriter
  cmake -S "$work/libxlsxwriter" -B "$work/libxlsxwriter/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=ON -DUSE_SYSTEM_MINIZIP=ON \
    -DCMAKE_C_FLAGS="-I$prefix/include -include utf8_paths.h" -DCMAKE_C_STANDARD_LIBRARIES="-L$prefix/lib -liconv"
  cmake --build "$work/libxlsxwriter/build" -j"$jobs"
  cmake --install "$work/libxlsxwriter/build"
  if [ ! -f "$prefix/lib/pkgconfig/xlsxwriter.pc" ]; then
    cat >"$prefix/lib/pkgconfig/xlsxwriter.pc" <<EOF
prefix=$prefix
Name: libxlsxwriter
Description: A C library for creating Excel XLSX files
Version: 1.1.4
Libs: -L\${prefix}/lib -lxlsxwriter
Cflags: -I\${prefix}/include
EOF
  fi
}

build_freexl() {
  unpack freexl
  cd "$work/freexl"
  ./configure "${configure_flags[@]}" CPPFLAGS="-I$prefix/include -include utf8_paths.h" LDFLAGS="-L$prefix/lib" \
    LIBS="-liconv"
  make -j"$jobs" LDFLAGS="$dll_ldflags"
  make install
}

build_mdbtools() {
  # apt's source first; else the upstream copy (see mdbtools_tarball above);
  # else no libmdb at all.
  if ! unpack mdbtools; then
    local tarball="$mdbtools_tarball"
    if [ "$mdbtools_copy" = absent ]; then
      echo "apt-get source mdbtools failed and there is no $tarball"
      touch "$prefix/.built/mdbtools-absent"
      return 0
    fi
    say "   apt-get source mdbtools 失败，改用 $tarball"
    echo "5664b04c22ae4e5f20bc78fac1112a6fbf094ad2e83afb60398bc428f43d1eb0  $tarball" | sha256sum -c - >/dev/null
    rm -rf "$work/mdbtools"
    mkdir -p "$work/mdbtools"
    tar xzf "$tarball" -C "$work/mdbtools" --strip-components=1
  fi
  cd "$work/mdbtools"
  autoreconf -fi
  # The UTF-8 names only for the build: configure's probes for undeclared
  # functions must not see the headers it brings.
  # configure adds libtool's -no-undefined to LDFLAGS before it looks for
  # iconv, so gcc refuses that probe's link and libmdb would fall back to a
  # C locale conversion that reads every Chinese column name as empty text.
  # The iconv is our own and known to work: configure is told so.
  ./configure "${configure_flags[@]}" --disable-glib --enable-iconv --with-libiconv-prefix="$prefix" --disable-man \
    CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib" LIBS="-liconv" \
    am_cv_func_iconv=yes am_cv_func_iconv_works=yes
  make -C include
  make -C src/libmdb -j"$jobs" LDFLAGS="$dll_ldflags" CPPFLAGS="-I$prefix/include -include utf8_paths.h"
  make -C src/libmdb install
  make -C include install
  mkdir -p "$prefix/lib/pkgconfig"
  cp libmdb.pc "$prefix/lib/pkgconfig/"
}

build_libpq() {
  unpack postgresql-15
  cd "$work/postgresql-15"
  ./configure --host="$host" --prefix="$prefix" --without-readline --without-icu --without-zlib --with-ssl=openssl \
    --with-includes="$prefix/include" --with-libraries="$prefix/lib"
  make -C src/include
  make -C src/common -j"$jobs"
  make -C src/port -j"$jobs"
  make -C src/interfaces/libpq -j"$jobs"
  make -C src/include install
  make -C src/interfaces/libpq install
  # The DLL sits with the others, where Windows looks for it.
  if [ -f "$prefix/lib/libpq.dll" ]; then
    mv "$prefix/lib/libpq.dll" "$prefix/bin/"
  fi
}

build_qtbase() {
  unpack qt6-base
  cmake -S "$work/qt6-base" -B "$work/qt6-base/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DFEATURE_tabletevent=OFF -DFEATURE_sql=OFF -DFEATURE_dbus=OFF \
    -DQT_BUILD_TESTS=OFF -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_BENCHMARKS=OFF
  cmake --build "$work/qt6-base/build" -j"$jobs"
  cmake --install "$work/qt6-base/build"
}

build_qtcharts() {
  unpack qt6-charts
  "$prefix/bin/qt-cmake" -S "$work/qt6-charts" -B "$work/qt6-charts/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DQT_BUILD_TESTS=OFF -DQT_BUILD_EXAMPLES=OFF -DFEATURE_charts_qml=OFF
  cmake --build "$work/qt6-charts/build" -j"$jobs"
  cmake --install "$work/qt6-charts/build"
}

build_translations() {
  # The Chinese catalogues only; lrelease is the host's.
  unpack qt6-translations
  mkdir -p "$prefix/translations"
  local ts
  for ts in "$work/qt6-translations"/translations/*_zh_CN.ts; do
    /usr/lib/qt6/bin/lrelease -silent "$ts" -qm "$prefix/translations/$(basename "${ts%.ts}").qm"
  done
}

step runtime build_runtime
step compat build_compat
step qtbase build_qtbase
step qtcharts build_qtcharts
step translations build_translations
step openssl build_openssl
step sqlcipher build_sqlcipher
step libsodium build_libsodium
step minizip build_minizip
step libxlsxwriter build_libxlsxwriter
step freexl build_freexl
step mdbtools build_mdbtools
if [ -f "$prefix/.built/mdbtools-absent" ]; then
  say "   没有 mdbtools 的源码（apt-get source 失败，也没有 $mdbtools_tarball）：Windows 版不含旧数据库的迁移"
fi
step libpq build_libpq

touch "$prefix/.complete"
rm -rf "$work"
say "Windows 依赖库已构建：$prefix（$((SECONDS - started_all)) 秒）"
echo "$prefix"
