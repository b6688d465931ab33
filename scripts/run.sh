#!/usr/bin/env bash
# Sets everything up, creates the clinic database on the first run, starts the desk.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh quenmori quenmori-admin report_templates
home=${QUENMORI_HOME:-$PWD/build/bin}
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
