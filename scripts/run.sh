#!/usr/bin/env bash
# Sets everything up, creates the clinic database on the first run, starts the desk.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh quenmori quenmori-admin report_templates
home=${QUENMORI_HOME:-$PWD/build/bin}
if [ ! -f "$home/data.mdb" ]; then
  echo "First run: creating the clinic database $home/data.mdb"
  # The administrator password is asked for here, or taken from QUENMORI_ADMIN_PASSWORD.
  build/bin/quenmori-admin init ${QUENMORI_DEMO:+--demo}
fi
exec build/bin/quenmori "$@"
