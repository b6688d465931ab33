#!/usr/bin/env bash
# A silent network cut under two desks that only follow the others: one
# looks at others' writes on its window's own connection (as the desk did
# before), one through its follower thread. A throwaway server (as drill.sh
# makes it) with CUT_ROWS prescriptions; both desks reach it through
# delay_proxy.py, which holds every byte for CUT_SECONDS from second 10 on;
# another computer saves every 100 ms beside the cut. Each desk saves once
# halfway through the cut, and prints how long its window was held.
#
#   scripts/build.sh drill_follow make_desk_db quenmori-admin
#   bench/live/drill_cut.sh                  # a 40 s cut
#   CUT_SECONDS=150 bench/live/drill_cut.sh  # a 150 s cut
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${DRILL_BUILD:-$root/build}"
rows="${CUT_ROWS:-20000}"
cut="${CUT_SECONDS:-40}"
pgbin="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n1)"
as_server_user() { if [ "$(id -u)" = 0 ]; then runuser -u nobody -- "$@"; else "$@"; fi; }
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

work="$(mktemp -d /tmp/quenmori-cut.XXXXXX)"
chmod 755 "$work"
mkdir -p "$work/server" "$work/desk"
[ "$(id -u)" = 0 ] && chown nobody "$work/server"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  as_server_user "$pgbin/pg_ctl" -D "$work/server/data" -m immediate -w stop >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

port="$(free_port)"
as_server_user "$pgbin/initdb" -D "$work/server/data" -U qm_super --auth=trust -E UTF8 --locale=C.UTF-8 >/dev/null
as_server_user "$pgbin/pg_ctl" -D "$work/server/data" -l "$work/server/server.log" -w \
  -o "-k $work/server -c listen_addresses=127.0.0.1 -p $port" start >/dev/null
sql() { "$pgbin/psql" -h 127.0.0.1 -p "$port" -U qm_super -v ON_ERROR_STOP=1 -qAt "$@"; }
db=quenmori_cut
. "$here/clinic_database.sh"
clinic_database "$db" "$work/desk"
"$build/bin/make_desk_db" "$work/fill.mdb" "$rows" 2000 1000 >/dev/null
printf 'qmt_ezc\n' >"$work/fill.key"
QUENMORI_HOME="$work/desk" "$build/bin/quenmori-admin" server push "$work/fill.mdb" --key-file "$work/fill.key" >/dev/null

proxy_port="$(free_port)"
python3 "$here/delay_proxy.py" "$proxy_port" "$port" 0 "$work/hold" &
pids+=("$!")
sleep 1
sed -i "s/^port=.*/port=$proxy_port/" "$work/desk/quenmori.ini"
seconds=$((cut + 40))
for mode in window background; do
  QUENMORI_HOME="$work/desk" "$build/bin/drill_follow" "$mode" "$seconds" $((10 + cut / 2)) "$port" \
    >"$work/$mode.log" 2>&1 &
  pids+=("$!")
done
sleep 10
touch "$work/hold"
echo "network cut for $cut s"
sleep "$cut"
rm -f "$work/hold"
echo "network back"
wait "${pids[@]:1}" || true
cat "$work/window.log" "$work/background.log"
