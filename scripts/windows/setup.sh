#!/usr/bin/env bash
# The Debian packages the Windows build and its tests need (the Linux build
# needs none of them), and the deb-src entry that lets apt fetch the source
# packages the Windows libraries are built from: a file of its own, nothing
# else in apt's sources changed.
set -euo pipefail
sources=/etc/apt/sources.list.d/quenmori-sources.sources
needed=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64 dpkg-dev autoconf automake libtool gettext
  pkg-config ninja-build tcl bison flex qt6-l10n-tools librsvg2-bin icoutils nsis
  fonts-wqy-microhei fonts-noto-cjk fonts-hanazono)
missing=()
for p in "${needed[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
fresh=no
if [ ! -f "$sources" ]; then
  cat >"$sources" <<'LIST'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
LIST
  fresh=yes
fi
if [ "${#missing[@]}" -gt 0 ] || [ "$fresh" = yes ]; then
  # Another apt may hold the lock for a while.
  for attempt in 1 2 3 4 5 6 7 8 9 10; do
    if apt-get update -q >/dev/null && DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${needed[@]}" >/dev/null; then
      break
    fi
    [ "$attempt" = 10 ] && { echo "无法安装 Windows 构建所需的软件包：${missing[*]}" >&2; exit 1; }
    sleep 15
  done
fi
