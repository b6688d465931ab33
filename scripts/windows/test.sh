#!/usr/bin/env bash
# Builds everything for Windows (build.sh) and runs the whole test suite as
# Windows programs under Wine, offscreen, in a Wine prefix of the build
# folder's own. The database server the server tests use is the Linux one,
# reached over TCP on 127.0.0.1 (Windows programs have no Unix socket).
# Arguments go to ctest (e.g. -R name).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cd "$here/../.."
dir="${QUENMORI_WINDOWS_BUILD_DIR:-build-windows}"
"$here/build.sh"
dir="$(cd "$dir" && pwd)"
# The prefix is made once, before the tests start in parallel.
if [ ! -f "$dir/wine-prefix/system.reg" ]; then
  "$dir/wine-run.sh" wineboot --init >/dev/null 2>&1
fi
# A port of this run's own for the test server, which libpq reads from PGPORT.
port="${QM_TEST_SERVER_TCP_PORT:-$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')}"
export QM_TEST_SERVER_TCP_PORT="$port" PGPORT="$port"
cd "$dir"
QT_QPA_PLATFORM=offscreen ctest -j"${QUENMORI_JOBS:-4}" --output-on-failure "$@"
