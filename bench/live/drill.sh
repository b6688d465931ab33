#!/usr/bin/env bash
# Several desk computers on one database server, with the server restarted
# under them: a throwaway server (its own folder under /tmp, TCP on
# 127.0.0.1, fsync on as a clinic runs it) filled with DRILL_ROWS
# prescriptions, DRILL_DESKS drill_desk processes saving a slip every 200 ms,
# one workbook import of 10,000 prescriptions, and two fast restarts of the
# server at a third and two thirds of the run. Then it checks that every
# save a desk was told succeeded is stored, that no 序号 repeats, that every
# desk's index ends equal to the server's rows and that the import is whole
# or absent, as it reported, and prints the failures, catch-up times and medians.
#
#   scripts/build.sh drill_desk make_desk_db quenmori-admin bench_import
#   DRILL_ROWS=20000 DRILL_SECONDS=60 bench/live/drill.sh     # a short run
#   bench/live/drill.sh                                       # 1,000,000 rows, 10 minutes
#   DRILL_DELAY_MS=20 bench/live/drill.sh                     # 20 ms round trip
#
# DRILL_ROWS      prescriptions on the server before the run (1000000)
# DRILL_SECONDS   length of the run (600)
# DRILL_DESKS     desk computers (4)
# DRILL_DELAY_MS  round trip added between every program and the server: the
#                 whole drill runs in a network namespace of its own whose
#                 loopback delays each packet by half of it (root and the
#                 kernel's netem queueing discipline); without them, through
#                 delay_proxy.py, which holds back every byte half of it each way
# DRILL_IMPORT_AT seconds into the run the import starts (2 s before the
#                 first restart, which then usually cuts it off)
# DRILL_BUILD     build folder holding the programs (build)
# DRILL_KEEP=1    keeps the server's folder; the results are always kept
# Needs postgresql-15 (its server programs and psql) and python3.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${DRILL_BUILD:-$root/build}"
rows="${DRILL_ROWS:-1000000}"
seconds="${DRILL_SECONDS:-600}"
desks="${DRILL_DESKS:-4}"
delay="${DRILL_DELAY_MS:-}"
import_rows=10000

say() { printf '%s %s\n' "$(date +%H:%M:%S)" "$*"; }
die() {
  printf 'drill.sh: %s\n' "$*" >&2
  exit 1
}

# --- The round trip: the same drill again, inside a namespace whose loopback
# delays; where the kernel has no netem, a proxy of our own adds it instead.
proxy_delay=""
if [ -n "$delay" ] && [ "$delay" != 0 ] && [ -z "${DRILL_IN_NETNS:-}" ]; then
  # Every packet crosses the loopback once, going or coming back: half the
  # round trip on each.
  half="$(awk -v d="$delay" 'BEGIN { printf "%g", d / 2 }')"
  ns="qmdrill$$"
  netem_error="needs root (a network namespace of its own)"
  if [ "$(id -u)" = 0 ] && ip netns add "$ns" 2>/dev/null; then
    ip netns exec "$ns" ip link set lo up
    if command -v modprobe >/dev/null; then modprobe sch_netem 2>/dev/null || true; fi
    if netem_error="$(ip netns exec "$ns" tc qdisc add dev lo root netem delay "${half}ms" 2>&1)"; then
      trap 'ip netns del "$ns" 2>/dev/null || true' EXIT
      say "network namespace $ns: loopback delays each packet ${half} ms (round trip ${delay} ms)"
      status=0
      ip netns exec "$ns" env DRILL_IN_NETNS=1 "$0" "$@" || status=$?
      exit "$status"
    fi
    ip netns del "$ns" 2>/dev/null || true
  fi
  echo "================================================================"
  echo "DRILL_DELAY_MS=$delay: the kernel ($(uname -r)) does not delay packets here:"
  echo "  tc qdisc add dev lo root netem delay ${half}ms -> $netem_error"
  if [ -r /proc/config.gz ] && zcat /proc/config.gz | grep -q '^# CONFIG_NET_SCH_NETEM is not set'; then
    echo "  the kernel was built without CONFIG_NET_SCH_NETEM (and no module can be loaded)."
  fi
  echo "The round trip is added by bench/live/delay_proxy.py instead: every byte"
  echo "between the programs and the server is held back ${half} ms each way."
  echo "================================================================"
  proxy_delay="$delay"
fi

drill_desk="$build/bin/drill_desk"
make_desk_db="$build/bin/make_desk_db"
admin="$build/bin/quenmori-admin"
bench_import="$build/bin/bench_import"
for program in "$drill_desk" "$make_desk_db" "$admin" "$bench_import"; do
  [ -x "$program" ] || die "$program is missing: build drill_desk make_desk_db quenmori-admin bench_import in $build"
done
pgbin="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n1)"
[ -n "$pgbin" ] || die "no database server installed (postgresql-15)"
command -v python3 >/dev/null || die "python3 is needed for the checks"

# The server refuses root; as root it runs as nobody, as the test suite's does.
as_server_user() {
  if [ "$(id -u)" = 0 ]; then
    runuser -u nobody -- "$@"
  else
    "$@"
  fi
}

work="$(mktemp -d /tmp/quenmori-drill.XXXXXX)"
chmod 755 "$work"
server="$work/server"
results="$work/results"
folder="$work/desk"
mkdir -p "$server" "$results" "$folder"
if [ "$(id -u)" = 0 ]; then
  chown nobody "$server"
fi
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  if [ -d "$server/data" ]; then
    as_server_user "$pgbin/pg_ctl" -D "$server/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -f "$work/fill.mdb"
  if [ "${DRILL_KEEP:-}" != 1 ]; then
    rm -rf "$server"
  fi
  echo "results kept in $results"
}
trap cleanup EXIT

port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
say "server in $server, 127.0.0.1:$port"
as_server_user "$pgbin/initdb" -D "$server/data" -U qm_super --auth=trust -E UTF8 --locale=C.UTF-8 \
  >"$server/initdb.log" 2>&1 || die "initdb failed: see $server/initdb.log"
as_server_user "$pgbin/pg_ctl" -D "$server/data" -l "$server/server.log" -w -t 120 \
  -o "-k $server -c listen_addresses=127.0.0.1 -p $port -c max_connections=50" start >/dev/null ||
  die "the server did not start: see $server/server.log"

sql() { PGCONNECT_TIMEOUT=10 "$pgbin/psql" -h 127.0.0.1 -p "$port" -U qm_super -v ON_ERROR_STOP=1 -qAt "$@"; }
db=quenmori_drill
. "$here/clinic_database.sh"
clinic_database "$db" "$folder"

# The rows: a generated clinic file, copied onto the server as the owner.
say "making $rows prescriptions"
"$make_desk_db" "$work/fill.mdb" "$rows" 2000 1000 >"$results/fill.log" 2>&1 ||
  die "make_desk_db failed: see $results/fill.log"
printf 'qmt_ezc\n' >"$work/fill.key"
QUENMORI_HOME="$folder" "$admin" server push "$work/fill.mdb" --key-file "$work/fill.key" \
  >>"$results/fill.log" 2>&1 || die "server push failed: see $results/fill.log"
rm -f "$work/fill.mdb"
sql -d "$db" -c "vacuum analyze"
say "server holds $(sql -d "$db" -c 'select count(*) from cfb') prescriptions"

"$bench_import" --rows "$import_rows" --xlsx "$work/import.xlsx" --read-only >"$results/workbook.log" 2>&1 ||
  die "cannot make the workbook: see $results/workbook.log"

if [ -n "$proxy_delay" ]; then
  proxy_port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
  python3 "$here/delay_proxy.py" "$proxy_port" "$port" "$proxy_delay" >"$results/proxy.log" 2>&1 &
  pids+=("$!")
  sed -i "s/^port=.*/port=$proxy_port/" "$folder/quenmori.ini"
  for _ in $(seq 1 50); do
    python3 -c "import socket; socket.create_connection(('127.0.0.1', $proxy_port), 1)" 2>/dev/null && break
    sleep 0.1
  done
  say "desks and import reach the server through the delaying proxy on 127.0.0.1:$proxy_port"
fi

# --- The run.
now_ms() { date +%s%3N; }
desk_pids=()
for i in $(seq 1 "$desks"); do
  QUENMORI_HOME="$folder" "$drill_desk" "$i" "$seconds" "$results/desk$i.json" "$results/go" \
    >"$results/desk$i.log" 2>&1 &
  pids+=("$!")
  desk_pids+=("$!")
done
# The clock starts when every desk has its index (or has given up).
for i in $(seq 1 "$desks"); do
  while ! grep -q 'index of' "$results/desk$i.log" 2>/dev/null && kill -0 "${desk_pids[$((i - 1))]}" 2>/dev/null; do
    sleep 0.2
  done
done
start="$(now_ms)"
say "desks saving for $seconds s"
grep -h 'index of' "$results"/desk*.log || true

restart_at=($((seconds / 3)) $((2 * seconds / 3)))
# By default the import starts shortly before the first restart, so the
# restart may well find it under way; DRILL_IMPORT_AT (seconds into the run)
# moves it, e.g. between the restarts to see a whole import reach every index.
import_at="${DRILL_IMPORT_AT:-$((restart_at[0] > 2 ? restart_at[0] - 2 : 0))}"
import_pid=""
restarts=()
wait_until() { # seconds after the start
  local target=$((start + $1 * 1000))
  while [ "$(now_ms)" -lt "$target" ]; do sleep 0.05; done
}
start_import() {
  wait_until "$import_at"
  say "import of $import_rows prescriptions starts"
  now_ms >"$results/import.start"
  (
    status=0
    QUENMORI_HOME="$folder" "$admin" import prescriptions "$work/import.xlsx" --all \
      >"$results/import.log" 2>&1 || status=$?
    printf '%s %s\n' "$status" "$(date +%s%3N)" >"$results/import.end"
  ) &
  import_pid=$!
  pids+=("$import_pid")
}
for at in "${restart_at[@]}"; do
  if [ -z "$import_pid" ] && [ "$import_at" -le "$at" ]; then
    start_import
  fi
  wait_until "$at"
  down="$(now_ms)"
  as_server_user "$pgbin/pg_ctl" -D "$server/data" -m fast -w -t 120 restart >>"$server/restarts.log" 2>&1 ||
    die "the server did not come back: see $server/server.log"
  up="$(now_ms)"
  restarts+=("$down:$up")
  say "server restarted at $at s (down for $((up - down)) ms)"
done
if [ -z "$import_pid" ]; then
  start_import
fi

for i in $(seq 1 "$desks"); do
  while [ ! -e "$results/desk$i.json.saving" ] && kill -0 "${desk_pids[$((i - 1))]}" 2>/dev/null; do sleep 0.2; done
done
wait "$import_pid" || true
# Nobody writes any more: each desk reads its index a last time.
touch "$results/go"
desk_failed=0
for i in $(seq 1 "$desks"); do
  wait "${desk_pids[$((i - 1))]}" || desk_failed=1
done
[ "$desk_failed" = 0 ] || say "a desk ended with an error: see $results/desk*.log"

sql -d "$db" -F $'\t' -c "select 序号, 姓名 from cfb where 姓名 like '演练%'" >"$results/server.drill"
sql -d "$db" -c "select 序号 from cfb order by 序号" >"$results/server.ids"
sql -d "$db" -c "select count(*) - count(distinct 序号) from cfb" >"$results/server.repeats"
sql -d "$db" -c "select count(*) from cfb where 机号 = '02'" >"$results/server.imported"

python3 - "$results" "$desks" "$import_rows" "$start" "${restarts[@]}" <<'EOF'
import collections
import json
import os
import statistics
import sys

results, desks, import_rows, start = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
restarts = [tuple(int(x) for x in r.split(":")) for r in sys.argv[5:]]


def read(name):
    with open(os.path.join(results, name), encoding="utf-8") as f:
        return f.read()


server_rows = {}
for line in read("server.drill").splitlines():
    key, name = line.split("\t", 1)
    server_rows.setdefault(name, []).append(int(key))
server_ids = read("server.ids").split()
repeats = int(read("server.repeats").strip())
imported = int(read("server.imported").strip())

checks = []


def check(ok, what):
    checks.append((ok, what))


def restart_of(at):
    """The restart an outage follows: the last one begun before it (or shortly after)."""
    which = None
    for n, (down, _) in enumerate(restarts):
        if at >= down - 2000:
            which = n
    return which


saves = failures = 0
catch_up = collections.defaultdict(list)
save_medians, keystroke_medians = [], []
messages = collections.Counter()
unreported = []
for i in range(1, desks + 1):
    try:
        r = json.loads(read("desk%d.json" % i))
    except (OSError, ValueError) as e:
        check(False, "desk %d wrote no result (%s)" % (i, e))
        continue
    ids = read("desk%d.json.ids" % i).split()
    saved = r["saved"]
    saves += len(saved)
    failures += len(r["failures"])
    for f in r["failures"]:
        messages[f["message"].replace("\n", " / ")] += 1
    missing = [(k, n) for k, n in saved if k not in server_rows.get(n, [])]
    check(not missing, "desk %d: all %d reported saves are on the server%s" % (
        i, len(saved), "" if not missing else ": %d missing, e.g. %s" % (len(missing), missing[:5])))
    reported = {n for _, n in saved}
    prefix = "演练%d-" % i
    unreported += [(n, k) for n, ks in server_rows.items() if n.startswith(prefix) and n not in reported
                   for k in ks]
    equal = ids == server_ids
    detail = ""
    if not equal:
        a, b = set(ids), set(server_ids)
        detail = ": index %d rows, server %d; %d not in the index, %d not on the server%s" % (
            len(ids), len(server_ids), len(b - a), len(a - b),
            "" if a != b else " (same rows, other order)")
    check(equal and r["final_index_read"], "desk %d: final index equals the server's rows%s" % (i, detail))
    for o in r["outages"]:
        n = restart_of(o["at"])
        catch_up[n].append((i, o.get("catch_up_ms"), o["failures"]))
    save_medians.append(r["save"]["median_ms"])
    keystroke_medians.append(r["keystroke"]["median_ms"])
    print("desk %d: %d saved, %d failed statements, %d searches missed the row just saved; first index read "
          "%.0f ms; save median %.1f ms p95 %.1f ms; keystroke (refresh + search) median %.1f ms p95 %.1f ms "
          "(search alone %.2f ms)" % (
              i, len(saved), len(r["failures"]), r["search_misses"], r["first_index_read_ms"],
              r["save"]["median_ms"], r["save"]["p95_ms"], r["keystroke"]["median_ms"], r["keystroke"]["p95_ms"],
              r["search"]["median_ms"]))

check(repeats == 0, "no 序号 repeats in cfb (%d repeated)" % repeats)
check(imported in (0, import_rows), "the import is whole or absent (%d of %d rows)" % (imported, import_rows))
try:
    import_status = int(read("import.end").split()[0])
    check((imported == import_rows) == (import_status == 0),
          "the import's rows agree with what it reported (exit %d, %d rows stored)" % (import_status, imported))
except OSError:
    check(False, "the import did not finish")

print()
print("saves: %d ok, %d failed statements" % (saves, failures))
for message, count in messages.most_common():
    print("  %5d x %s" % (count, message))
if unreported:
    print("stored although the desk was told the save failed: %d, e.g. %s" % (len(unreported), unreported[:5]))
for n, (down, up) in enumerate(restarts):
    print("restart %d at %.1f s, server away %d ms; catch-up (first failure to next save) per desk:" % (
        n + 1, (down - start) / 1000, up - down))
    for desk, ms, count in catch_up.get(n, []):
        print("  desk %d: %s after %d failed statements" % (
            desk, "%.0f ms" % ms if ms is not None else "never saved again", count))
    if not catch_up.get(n):
        print("  no desk noticed it")
for desk, ms, count in catch_up.get(None, []):
    print("outage before any restart: desk %d, %s" % (desk, ms))
if save_medians:
    print("save median over desks %.1f ms; keystroke median over desks %.1f ms" % (
        statistics.median(save_medians), statistics.median(keystroke_medians)))
try:
    status, ended = read("import.end").split()
    begun = int(read("import.start"))
    print("import: exit %s, %s" % (status, " / ".join(read("import.log").split("\n")).strip(" /")))
    print("import ran from %.1f s to %.1f s of the run" % ((begun - start) / 1000, (int(ended) - start) / 1000))
except OSError:
    print("import: did not run")

print()
for ok, what in checks:
    print("%s  %s" % ("PASS" if ok else "FAIL", what))
sys.exit(0 if all(ok for ok, _ in checks) else 1)
EOF
