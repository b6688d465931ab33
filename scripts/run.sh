#!/usr/bin/env bash
# Sets everything up, creates the clinic database on the first run, starts the desk.
# The program folder is the one the program itself chooses (quenmori-admin
# where): QUENMORI_HOME, else ~/.local/share/Quenmori; never inside build/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh quenmori quenmori-admin report_templates
home=$(build/bin/quenmori-admin where)
case "$home" in
  "$PWD"/build*)
    echo "Note: the clinic database $home/data.mdb is inside the build folder, where a clean" >&2
    echo "build deletes it. Move data.mdb, quenmori.ini, Report/ and databackup/ into" >&2
    echo "~/.local/share/Quenmori (or set QUENMORI_HOME) to keep them safe." >&2
    ;;
esac
if [ ! -f "$home/data.mdb" ]; then
  if [ -n "${QUENMORI_MIGRATE_FROM:-}" ]; then
    echo "First run: bringing $QUENMORI_MIGRATE_FROM across into $home/data.mdb"
    build/bin/quenmori-admin migrate "$QUENMORI_MIGRATE_FROM"
  else
    echo "First run: creating the clinic database $home/data.mdb"
    echo "(a clinic moving over from the old program sets QUENMORI_MIGRATE_FROM=/path/old.mdb instead)"
    # The administrator password is asked for here, or taken from QUENMORI_ADMIN_PASSWORD.
    build/bin/quenmori-admin init ${QUENMORI_DEMO:+--demo}
  fi
elif [ -n "${QUENMORI_MIGRATE_FROM:-}" ]; then
  echo "$home/data.mdb already exists, so $QUENMORI_MIGRATE_FROM is not brought across" >&2
fi
exec build/bin/quenmori "$@"
