#!/usr/bin/env bash
# A throwaway database server for the test suite: its files and its Unix
# socket in a temporary folder, no TCP port, run as an unprivileged user
# (the server refuses root). The folder's path goes to STATE, which the tests
# read; "stop STATE" shuts the server down and removes the folder. With
# QM_TEST_SERVER_TCP_PORT set (the Windows tests under Wine, which have no Unix
# socket) it listens on that port of 127.0.0.1 as well, and STATE says
# 127.0.0.1 (the tests' libpq takes the port from PGPORT); the folder is kept
# in STATE.dir. With "tls DIR ADDRESS PORT" it listens on ADDRESS:PORT for SSL
# connections only, with DIR's server.crt and server.key, and asks for
# passwords (scram-sha-256) there; its socket is then .s.PGSQL.PORT.
#   test_server.sh start STATE [tls DIR ADDRESS PORT] | stop STATE
set -euo pipefail
action="$1"
state="$2"
tls="${3:-}"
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
    listen="-c listen_addresses="
    host="$dir"
    if [ -n "${QM_TEST_SERVER_TCP_PORT:-}" ]; then
      listen="-c listen_addresses=127.0.0.1 -p $QM_TEST_SERVER_TCP_PORT"
      host=127.0.0.1
    fi
    if [ "$tls" = tls ]; then
      certs="$4" address="$5" port="$6"
      install -m 600 "$certs/server.crt" "$certs/server.key" "$dir/data/"
      if [ "$(id -u)" = 0 ]; then
        chown nobody "$dir/data/server.crt" "$dir/data/server.key"
      fi
      # The loopback addresses all come from 127.0.0.1.
      printf 'local all all trust\nhostssl all all 127.0.0.0/8 scram-sha-256\n' >"$dir/data/pg_hba.conf"
      listen="-c listen_addresses=$address -c port=$port -c ssl=on"
      host="$dir"
    fi
    as_server_user "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
      -o "-k $dir $listen -c fsync=off -c max_connections=200" start >/dev/null
    echo "$host" >"$state"
    echo "$dir" >"$state.dir"
    ;;
  stop)
    [ -f "$state" ] || exit 0
    dir="$(cat "$state.dir" 2>/dev/null || cat "$state")"
    if [ -d "$dir/data" ]; then
      as_server_user "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$dir" "$state" "$state.dir"
    ;;
  *)
    echo "usage: test_server.sh start|stop STATE" >&2
    exit 2
    ;;
esac
