# Sourced by the drills once their server runs (they define sql() and $port).
# Makes the clinic's database as on a clinic's server (and as the test suite
# makes it): the schema's owner and the program's role, which may not create
# tables; then the desk folder's quenmori.ini that reaches it.
clinic_database() {
  local db="$1" folder="$2"
  sql -d postgres -c "create role quenmori_owner login" -c "create role quenmori_app login" \
    -c "create database $db owner quenmori_owner"
  sql -d "$db" -c "revoke create on schema public from public" -c "alter schema public owner to quenmori_owner"
  cat >"$folder/quenmori.ini" <<INI
[database]
engine=postgresql
host=127.0.0.1
port=$port
dbname=$db
user=quenmori_app
owner=quenmori_owner
INI
}
