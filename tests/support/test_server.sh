#!/usr/bin/env bash
# A throwaway database server for the test suite: its files and its Unix
# socket in a temporary folder, no TCP port, run as an unprivileged user
# (the server refuses root). The folder's path goes to STATE, which the tests
# read; "stop STATE" shuts the server down and removes the folder.
#   test_server.sh start STATE | stop STATE
set -euo pipefail
action="$1"
state="$2"
bin="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n1)"

as_server_user() {
  if [ "$(id -u)" = 0 ]; then
    runuser -u nobody -- "$@"
  else
    "$@"
  fi
}

case "$action" in
  start)
    if [ -z "$bin" ]; then
      echo "test_server.sh: no database server installed (postgresql-15)" >&2
      exit 1
    fi
    if [ -f "$state" ]; then
      "$0" stop "$state" || true
    fi
    dir="$(mktemp -d /tmp/quenmori-test-server.XXXXXX)"
    chmod 755 "$dir"
    if [ "$(id -u)" = 0 ]; then
      chown nobody "$dir"
    fi
    as_server_user "$bin/initdb" -D "$dir/data" -U qm_super --auth=trust -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1
    as_server_user "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
      -o "-k $dir -c listen_addresses= -c fsync=off -c max_connections=200" start >/dev/null
    echo "$dir" >"$state"
    ;;
  stop)
    [ -f "$state" ] || exit 0
    dir="$(cat "$state")"
    if [ -d "$dir/data" ]; then
      as_server_user "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$dir" "$state"
    ;;
  *)
    echo "usage: test_server.sh start|stop STATE" >&2
    exit 2
    ;;
esac
