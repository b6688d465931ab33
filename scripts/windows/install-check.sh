#!/usr/bin/env bash
# Tries the setup file as a clinic would, under Wine: a silent install into a
# fresh Wine prefix, the installed companion's init, check, backup, a dry
# run of an .xls import (read by the installed reader program) and a
# migration of the small Jet fixture into a second folder, the installed desk
# started to its login dialog and its window modules loaded, a silent uninstall — and then every file of
# both clinic folders must be as it was before the uninstall.
# Runs package.sh first unless QUENMORI_SETUP names a setup file already made.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cd "$here/../.."
dir="${QUENMORI_WINDOWS_BUILD_DIR:-build-windows}"
setup="${QUENMORI_SETUP:-}"
if [ -z "$setup" ]; then
  "$here/package.sh" >/dev/null
  setup="$(ls -t "$dir"/Quenmori-*-setup.exe | head -n1)"
fi
setup="$(cd "$(dirname "$setup")" && pwd)/$(basename "$setup")"

export WINEPREFIX="$PWD/$dir/install-check-prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree,mshtml="
rm -rf "$WINEPREFIX"
wine=/usr/lib/wine/wine64
step() { printf '== %s\n' "$*"; }
win() { "$wine" "$@"; }

step "silent install"
win "$setup" /S /CurrentUser
/usr/lib/wine/wineserver -w
programs="$(ls -d "$WINEPREFIX"/drive_c/users/*/AppData/Local/Programs/Quenmori 2>/dev/null | head -n1)"
if [ -z "$programs" ] || [ ! -f "$programs/bin/quenmori-admin.exe" ]; then
  echo "install-check: nothing was installed into the user's programs folder" >&2
  exit 1
fi
admin="$(win winepath -w "$programs/bin/quenmori-admin.exe" 2>/dev/null | tr -d '\r')"
desk="$(win winepath -w "$programs/bin/quenmori.exe" 2>/dev/null | tr -d '\r')"
clinic="$(dirname "$(dirname "$programs")")/Quenmori"
second="$WINEPREFIX/drive_c/诊所/旧数据"

step "init, check and backup in the user's data folder"
QUENMORI_ADMIN_PASSWORD=first-day win "$admin" init --clinic "仁心诊所"
[ -f "$clinic/data.mdb" ] || { echo "install-check: init made no $clinic/data.mdb" >&2; exit 1; }
win "$admin" check
win "$admin" backup
ls "$clinic/databackup/"*.bak >/dev/null
# Paths are shown as Windows writes them.
where="$(win "$admin" where | tr -d '\r')"
if [ "$where" != "$(win winepath -w "$clinic" 2>/dev/null | tr -d '\r')" ]; then
  echo "install-check: where printed $where for $clinic" >&2
  exit 1
fi
# A USB stick that is not inserted: refused, and the message names it.
if win "$admin" backup 'Q:\诊所备份' 2>"$WINEPREFIX/backup.err"; then
  echo "install-check: a backup onto a missing drive did not fail" >&2
  exit 1
fi
grep -qF 'Q:\诊所备份' "$WINEPREFIX/backup.err"

step "an .xls workbook read through the installed reader program"
cp tests/fixtures/drugs-import.xls "$WINEPREFIX/drive_c/drugs-import.xls"
win "$admin" import drugs 'C:\drugs-import.xls' --dry-run | tee "$WINEPREFIX/import.out"
grep -q '可导入 10 行' "$WINEPREFIX/import.out"

# A build whose dependencies were made where no mdbtools source could be had
# has no reader of old databases: there, migrate must refuse and say why.
prefix="$(sed -n 's/^QUENMORI_WINDOWS_PREFIX:[A-Z]*=//p' "$dir/CMakeCache.txt")"
mkdir -p "$second"
cp tests/fixtures/legacy-small.mdb "$WINEPREFIX/drive_c/legacy-small.mdb"
if [ -f "$prefix/lib/pkgconfig/libmdb.pc" ]; then
  step "migrate the old program's database into C:\\诊所\\旧数据"
  QUENMORI_HOME='C:\诊所\旧数据' win "$admin" migrate 'C:\legacy-small.mdb' | tee "$WINEPREFIX/migrate.out"
  [ -f "$second/data.mdb" ] || { echo "install-check: migrate made no data.mdb" >&2; exit 1; }
  # The fixture's fees as the Linux build reads them: the migration must bring
  # the values across, not only the rows.
  if ! grep -q '815\.5215 *815\.5215' "$WINEPREFIX/migrate.out"; then
    echo "install-check: the migrated fees differ from the old file's (815.5215)" >&2
    exit 1
  fi
else
  step "this build has no reader of old databases: migrate refuses, saying why"
  if QUENMORI_HOME='C:\诊所\旧数据' win "$admin" migrate 'C:\legacy-small.mdb' 2>"$WINEPREFIX/migrate.err"; then
    echo "install-check: migrate without a reader of old databases did not fail" >&2
    exit 1
  fi
  grep -q 'mdbtools' "$WINEPREFIX/migrate.err"
  [ ! -f "$second/data.mdb" ] || { echo "install-check: a refused migrate left a data.mdb" >&2; exit 1; }
fi

step "the desk to its login dialog"
QT_QPA_PLATFORM=offscreen QUENMORI_SMOKE_TEST=login win "$desk" | tee "$WINEPREFIX/desk.out"
grep -q 'login dialog shown' "$WINEPREFIX/desk.out"

# The takings and the print preview are modules loaded on first use, with
# libraries of their own (Qt Charts) that only the program folder holds.
step "the window modules the desk loads later"
QUENMORI_SMOKE_TEST=modules win "$desk"

step "silent uninstall"
fingerprint() { (cd "$1" && find . -type f -print0 | sort -z | xargs -0 sha256sum); }
before="$(fingerprint "$clinic"; fingerprint "$second")"
win "$programs/uninstall.exe" /S
/usr/lib/wine/wineserver -w
after="$(fingerprint "$clinic"; fingerprint "$second")"
if [ -e "$programs/bin/quenmori.exe" ]; then
  echo "install-check: the uninstaller left the program in $programs" >&2
  exit 1
fi
if [ "$before" != "$after" ]; then
  echo "install-check: the uninstall changed a clinic's files:" >&2
  diff <(echo "$before") <(echo "$after") >&2 || true
  exit 1
fi
step "passed: installed, used and removed; both clinic folders unchanged"
