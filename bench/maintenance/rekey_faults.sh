#!/usr/bin/env bash
# Scripted faults around a change of key, as the superuser (for the small
# file system and the immutable folder): a disk too small for the rewritten
# copies, a databackup/ nothing may be written into, a damaged data.mdb, a
# backup nobody may read, two changes at once. After each, data.mdb and every
# backup must open with a key quenmori.ini names; a refused change must have
# changed nothing. Prints one line a fault and the counts.
#
#   bench/maintenance/rekey_faults.sh build/bin/quenmori-admin [rounds]
set -uo pipefail
admin=$(realpath "$1")
rounds=${2:-5}
work=$(mktemp -d)
trap 'umount "$work/small" 2>/dev/null; chattr -R -i "$work" 2>/dev/null; rm -rf "$work"' EXIT
export QUENMORI_ADMIN_PASSWORD=drill

fresh() { # a folder with the demo rows and two backups
  local home=$1
  mkdir -p "$home"
  QUENMORI_HOME=$home "$admin" init --demo >/dev/null 2>&1 || return 1
  QUENMORI_HOME=$home "$admin" backup >/dev/null 2>&1 || return 1
  cp "$home"/databackup/datafile*.bak "$home/databackup/datafile2024-3-15.bak"
}

# Every file opens with a key the settings name; the check command uses the
# folder's key, and a backup is tried as a restore would, with the ini as key file.
sound() {
  local home=$1
  QUENMORI_HOME=$home "$admin" check >/dev/null 2>&1 || return 1
  for b in "$home"/databackup/*.bak; do
    local probe=$work/probe
    rm -rf "$probe"; mkdir -p "$probe"
    QUENMORI_HOME=$probe "$admin" init >/dev/null 2>&1 || return 1
    QUENMORI_HOME=$probe "$admin" restore "$b" --key-file "$home/quenmori.ini" >/dev/null 2>&1 || return 1
  done
}

refused=0 finished=0 stranded=0 unchanged_bad=0 chinese_bad=0
report() { # fault, status, home, before-hash
  local fault=$1 status=$2 home=$3 before=$4 err=$5
  if ! sound "$home"; then stranded=$((stranded + 1)); echo "$fault: STRANDED or BROKEN"; fi
  if [ "$status" -ne 0 ]; then
    refused=$((refused + 1))
    local after
    after=$(cat "$home/quenmori.ini" "$home"/data.mdb "$home"/databackup/*.bak 2>/dev/null | sha256sum)
    [ "$after" = "$before" ] || { unchanged_bad=$((unchanged_bad + 1)); echo "$fault: refused but changed"; }
    head -1 "$err" | grep -qP '[\x{4e00}-\x{9fff}]' || { chinese_bad=$((chinese_bad + 1)); echo "$fault: not Chinese: $(head -1 "$err")"; }
  else
    finished=$((finished + 1))
  fi
  echo "$fault: exit $status: $(head -1 "$err")"
}

for ((i = 1; i <= rounds; i++)); do
  # A disk too small for a backup's copy.
  mkdir -p "$work/small"
  mount -t tmpfs -o size=1200k tmpfs "$work/small"
  home=$work/small/clinic
  fresh "$home"
  head -c $(( $(df --output=avail -B1 "$work/small" | tail -1) - 200000 )) /dev/zero > "$work/small/filler" 2>/dev/null
  before=$(cat "$home/quenmori.ini" "$home"/data.mdb "$home"/databackup/*.bak | sha256sum)
  QUENMORI_HOME=$home "$admin" rekey >/dev/null 2>"$work/err"; report "full disk" $? "$home" "$before" "$work/err"
  umount "$work/small"

  # A databackup/ nothing may be written into.
  home=$work/ro$i; fresh "$home"; chattr +i "$home/databackup"
  before=$(cat "$home/quenmori.ini" "$home"/data.mdb "$home"/databackup/*.bak | sha256sum)
  QUENMORI_HOME=$home "$admin" rekey >/dev/null 2>"$work/err"; report "immutable databackup" $? "$home" "$before" "$work/err"
  chattr -i "$home/databackup"

  # A damaged data.mdb.
  home=$work/dmg$i; fresh "$home"
  printf '\x5a%.0s' $(seq 100) | dd of="$home/data.mdb" bs=1 seek=$((4096 + 100 + i)) conv=notrunc status=none
  before=$(cat "$home/quenmori.ini" "$home"/data.mdb "$home"/databackup/*.bak | sha256sum)
  QUENMORI_HOME=$home "$admin" rekey >/dev/null 2>"$work/err"; status=$?
  if [ $status -eq 0 ]; then echo "damaged data.mdb: rekeyed"; stranded=$((stranded + 1)); else
    refused=$((refused + 1))
    after=$(cat "$home/quenmori.ini" "$home"/data.mdb "$home"/databackup/*.bak | sha256sum)
    [ "$after" = "$before" ] || { unchanged_bad=$((unchanged_bad + 1)); echo "damaged: refused but changed"; }
    echo "damaged data.mdb: exit $status: $(head -1 "$work/err")"
  fi

  # An immutable backup (as a root-owned file is to its user): it cannot be replaced.
  home=$work/imm$i; fresh "$home"; chattr +i "$home/databackup/datafile2024-3-15.bak"
  before=$(cat "$home/quenmori.ini" "$home"/data.mdb "$home"/databackup/*.bak | sha256sum)
  QUENMORI_HOME=$home "$admin" rekey >/dev/null 2>"$work/err"; status=$?
  chattr -i "$home/databackup/datafile2024-3-15.bak"
  report "immutable backup" $status "$home" "$before" "$work/err"

  # Two changes at once.
  home=$work/two$i; fresh "$home"
  QUENMORI_HOME=$home "$admin" rekey >/dev/null 2>"$work/err1" & QUENMORI_HOME=$home "$admin" rekey >/dev/null 2>"$work/err2"; s2=$?; wait $!; s1=$?
  if sound "$home"; then echo "two at once: exit $s1 and $s2, every file opens"; finished=$((finished + 1)); else
    stranded=$((stranded + 1)); echo "two at once: STRANDED or BROKEN ($s1, $s2)"; fi
done
echo "refused $refused, finished $finished, stranded or broken $stranded, refused yet changed $unchanged_bad, first line not Chinese $chinese_bad"
[ $stranded -eq 0 ] && [ $unchanged_bad -eq 0 ] && [ $chinese_bad -eq 0 ]
