#!/usr/bin/env bash
# scripts/cluster on three real hosts of this machine: each a network
# namespace with its own address on a bridge of the test's own, its own sshd
# (a host key and a client key made for the test) and its own view of the
# files (a mount namespace whose /tmp, home and the test's folder are empty
# file systems of its own), so that a worker sees only what parallel sends it.
# The coordinator runs in a network namespace of its own too: nothing of the
# test reaches another network. Every process of the test lives in a process
# namespace that ends with it.
#
#   cluster_test.sh BIN_DIR SOURCE_DIR
#
# Checks, on a tree of generated files, samples and larger animations:
#   - a host killed in the middle of the run (its sshd and workers ended):
#     parallel tries its bundles again on the others, and the files, backups,
#     log records, totals and record of optimised files equal those of a run
#     on this machine over a copy of the tree;
#   - a second run right after finds every file optimised and sends nothing;
#   - a file changed here while its copy is out is reported changed and kept.
# Exits 77 (skipped) where the namespaces cannot be made: without root, or
# where the system refuses them.
set -euo pipefail

skip() {
  echo "SKIPPED: $*"
  exit 77
}
fail() {
  echo "FAILED: $*" >&2
  exit 1
}
step() { echo "cluster test, ${SECONDS}s: $*"; }

bin=$(realpath "$1")
src=$(realpath "$2")

if [[ -z ${TW_CLUSTER_INSIDE:-} ]]; then
  [[ $(id -u) -eq 0 ]] || skip "the test hosts need root (network and mount namespaces)"
  for tool in unshare ip ssh ssh-keygen parallel rsync tar /usr/sbin/sshd; do
    command -v "$tool" > /dev/null || fail "$tool is missing (scripts/setup installs it)"
  done
  unshare --net --mount --pid --fork --mount-proc true 2> /dev/null ||
    skip "network, mount and process namespaces cannot be made here"
  # The whole test, bounded; when it ends, so does every process in it.
  exec timeout -k 10 600 unshare --net --mount --pid --fork --mount-proc --propagation private \
    env TW_CLUSTER_INSIDE=1 "$0" "$@"
fi

python=/usr/bin/python3
[[ -x $python ]] || python=python3
cli=$bin/trimwise-cli
work=$(mktemp -d "${TMPDIR:-/tmp}/twcluster.XXXXXX")
trap '[[ -n ${TW_CLUSTER_KEEP:-} ]] || rm -rf "$work"' EXIT
cd "$work"

# Waits up to 60 seconds for the command to succeed.
wait_for() {
  local tries
  for ((tries = 0; tries < 600; tries++)); do
    if "$@" 2> /dev/null; then return 0; fi
    sleep 0.1
  done
  return 1
}

# ---- The network and the hosts ------------------------------------------

ip link set lo up
ip link add twbridge type bridge
ip addr add 10.28.0.1/24 dev twbridge
ip link set twbridge up

ssh-keygen -q -t ed25519 -N '' -C cluster-test -f "$work/client_key"
ssh-keygen -q -t ed25519 -N '' -C cluster-test-host -f "$work/host_key"
address() { echo "10.28.0.1$1"; }

# The host's own view: the test's folder, /tmp, the home and /run replaced
# by empty file systems; then its key, its sshd's settings and a worker that
# holds each job while /tmp/hold exists (a FIFO: the job goes on when the
# coordinator writes a line to it, and /tmp/holding names the jobs held),
# until its network comes up.
host_setup() {
  local work=$1 index=$2 bin=$3
  exec 3<> "$work/ready$index" 4<> "$work/go$index"
  exec 5< "$work/client_key.pub" 6< "$work/host_key" 7< "$bin/trimwise-cli"
  mount -t tmpfs -o mode=700 tmpfs "$work"
  mount -t tmpfs -o mode=1777 tmpfs /tmp
  mount -t tmpfs -o mode=700 tmpfs /root
  mount -t tmpfs -o mode=755 tmpfs /run
  mkdir -p /run/sshd /root/.ssh
  cat <&5 > /root/.ssh/authorized_keys
  cat <&6 > /tmp/host_key
  chmod 600 /tmp/host_key
  cat <&7 > /root/trimwise-cli
  chmod 755 /root/trimwise-cli
  cat > /root/tw-worker << 'WORKER'
#!/bin/bash
if [[ -p /tmp/hold ]]; then
  echo "$*" >> /tmp/holding
  read -r -t 120 _ <> /tmp/hold || exit 1
fi
exec /root/trimwise-cli "$@"
WORKER
  chmod 755 /root/tw-worker
  cat > /tmp/sshd_config << CONFIG
ListenAddress 10.28.0.1$index
HostKey /tmp/host_key
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
PidFile none
MaxStartups 200
MaxSessions 200
ClientAliveInterval 2
CONFIG
  echo ready >&3
  read -r -t 30 _ <&4
  ip link set lo up
  ip addr add "10.28.0.1$index/24" dev eth0
  ip link set eth0 up
  exec /usr/sbin/sshd -D -e -f /tmp/sshd_config 2> /tmp/sshd.log
}

declare -A host_pid
start_host() {
  local index=$1
  mkfifo "$work/ready$index" "$work/go$index"
  unshare --net --mount --pid --fork --mount-proc --propagation private \
    bash -c "$(declare -f host_setup); host_setup \"\$@\"" host "$work" "$index" "$bin" \
    2> "$work/host$index.err" &
  local outer=$!
  read -r -t 30 _ < "$work/ready$index" ||
    fail "host $index did not start: $(cat "$work/host$index.err")"
  # The host's first process, which its sshd becomes; killing it ends the
  # host's every process.
  local children
  children=$(< "/proc/$outer/task/$outer/children")
  host_pid[$index]=${children%% *}
  ip link add "twhost$index" type veth peer name eth0 netns "${host_pid[$index]}"
  ip link set "twhost$index" master twbridge up
  echo go > "$work/go$index"
}

cat > "$work/ssh_config" << CONFIG
User root
IdentityFile $work/client_key
IdentitiesOnly yes
UserKnownHostsFile $work/known_hosts
StrictHostKeyChecking yes
BatchMode yes
ConnectTimeout 3
ServerAliveInterval 1
ServerAliveCountMax 3
CONFIG
: > "$work/hosts"
for index in 1 2 3; do
  start_host "$index"
  echo "$(address "$index") $(cut -d' ' -f1,2 "$work/host_key.pub")" >> "$work/known_hosts"
  echo "2/$(address "$index")" >> "$work/hosts"
done
export PARALLEL_SSH="ssh -F $work/ssh_config"
for index in 1 2 3; do
  wait_for ssh -F "$work/ssh_config" "$(address "$index")" true ||
    fail "the sshd of host $index does not answer"
done
# A host sees nothing of the coordinator's folder.
ssh -F "$work/ssh_config" "$(address 1)" "test ! -e '$work/client_key'" ||
  fail "a host sees the coordinator's files"

step "three hosts up"

# ---- The coordinator's side ---------------------------------------------

# Each side keeps its settings, log, totals and record in a home of its own.
as_user() {
  local home=$1
  shift
  HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_CONFIG_DIRS=$home/etc "$@"
}
# scripts/cluster [OPTION...] ROOT STATE over the hosts $hosts names, in a
# session of its own whose number is in cluster.session.
hosts=$work/hosts
cluster() {
  local options=(--bundle 100)
  while [[ $1 == --* ]]; do
    options+=("$1")
    shift
    if [[ ${options[-1]} == --bundle ]]; then
      options+=("$1")
      shift
    fi
  done
  as_user "$work/coordinator" env TRIMWISE_CLI="$cli" TRIMWISE_WORKER=/root/tw-worker \
    setsid bash -c 'echo $$ > "$0"; exec "$@"' "$work/cluster.session" \
    "$src/scripts/cluster" "${options[@]}" "$hosts" "$@"
}
totals() { as_user "$1" "$cli" --show-settings | grep -E '^(BYTESSAVED|FILESPROCESSED)='; }
record() {
  "$python" -c 'import sqlite3, sys
for digest, size in sorted(sqlite3.connect(sys.argv[1]).execute("select sha256, size from optimised")):
    print(digest.hex(), size)' "$1/data/Tanager/optimised.sqlite3"
}
# The log's records without their time stamps, in order.
log_records() { sed -E 's/^[0-9]+\/[0-9]+\/[0-9]+ +[0-9]+:[0-9]+:[0-9]+ //' "$1/data/Tanager/TWIZLog.TXT"; }
summary() { grep '^Summary:' "$1"; }

mkdir -p "$work/coordinator" "$work/local"
"$python" "$src/tests/cluster/make_tree.py" "$work/tree" "$src/tests/corpus/conformance" 2500 4
cp -a "$work/tree" "$work/copy"
files=$(find "$work/tree" -name '*.gif' | wc -l)

step "$files files made"
# The same batch on this machine alone.
(cd "$work/copy" && as_user "$work/local" "$cli" -r .) > "$work/local.out"
step "the run on this machine done"

# A host killed while it holds its first bundles: hold them, then end the
# host once one of its jobs waits.
mkfifo "/proc/${host_pid[1]}/root/tmp/hold"
cluster "$work/tree" "$work/state" > "$work/cluster.out" 2> "$work/cluster.err" &
running=$!
wait_for test -e "/proc/${host_pid[1]}/root/tmp/holding" || fail "host 1 was given no bundle"
step "host 1 holds a bundle: killed"
held=$(grep -o 'b[0-9]*\.list' "/proc/${host_pid[1]}/root/tmp/holding")
kill -KILL "${host_pid[1]}"
status=0
wait "$running" || status=$?
[[ $status -eq 0 ]] || { cat "$work/cluster.err" >&2; fail "the run with a host killed exited $status"; }
step "the run over the hosts done"
cp "$work/state/joblog" "$work/joblog.killed"
# The bundles it held were done by the others.
for list in $held; do
  awk -F'\t' -v bundle="${list%.list}.tar" \
    'NR > 1 && $9 ~ "^tar -xf " bundle " " && $7 == 0 && $2 != "10.28.0.11"' \
    "$work/state/joblog" | grep -q . || fail "bundle $list was not done by another host"
done
awk -F'\t' 'NR > 1 && $2 == "10.28.0.11" && $7 == 0' "$work/state/joblog" | grep -q . &&
  fail "a job ran to its end on the host that was killed"

# The same files, backups, log records, totals and record as on one machine.
diff -r "$work/tree" "$work/copy" > "$work/diff.out" ||
  { head -20 "$work/diff.out" >&2; fail "the trees differ from the run on one machine"; }
[[ $(find "$work/tree" -name '*.gif.BAK' | wc -l) -eq $files ]] || fail "a backup is missing"
[[ "$(totals "$work/coordinator")" == "$(totals "$work/local")" ]] ||
  fail "the totals differ: $(totals "$work/coordinator") against $(totals "$work/local")"
[[ "$(record "$work/coordinator")" == "$(record "$work/local")" ]] || fail "the records differ"
diff <(log_records "$work/coordinator") <(log_records "$work/local") > /dev/null ||
  fail "the log records differ"
[[ "$(summary "$work/cluster.out")" == "$(summary "$work/local.out")" ]] ||
  fail "the summaries differ: $(summary "$work/cluster.out") against $(summary "$work/local.out")"

# Right after, every file is known: nothing is sent.
cluster "$work/tree" "$work/state" > "$work/again.out"
grep -qx 'cluster: 0 files to optimise' "$work/again.out" || fail "the second run sent files"
[[ ! -e $work/state/joblog ]] || fail "the second run started jobs"
[[ "$(totals "$work/coordinator")" == "$(totals "$work/local")" ]] ||
  fail "the second run changed the totals"

step "the second run done"
# The runs that follow need no dead host to wait for.
grep -v 10.28.0.11 "$work/hosts" > "$work/alive"
hosts=$work/alive

# A file changed here while its copy is out is left as it is, changed.
mkdir -p "$work/small/pics"
cp "$work/copy/samples/comment.gif.BAK" "$work/small/pics/kept.gif"
cp "$work/copy/samples/comment.gif.BAK" "$work/small/pics/moved.gif"
for index in 2 3; do mkfifo "/proc/${host_pid[$index]}/root/tmp/hold"; done
cluster "$work/small" "$work/small-state" > "$work/small.out" 2> "$work/small.err" &
running=$!
holder=""
held() {
  for index in 2 3; do
    if [[ -e /proc/${host_pid[$index]}/root/tmp/holding ]]; then
      holder=$index
      return 0
    fi
  done
  return 1
}
wait_for held || fail "no host was given the bundle"
printf 'changed meanwhile' >> "$work/small/pics/moved.gif"
changed=$(sha256sum < "$work/small/pics/moved.gif")
# The worker holds the FIFO open: the line lets its job go on; the FIFOs
# gone, no later job waits.
echo go > "/proc/${host_pid[$holder]}/root/tmp/hold"
for index in 2 3; do rm -f "/proc/${host_pid[$index]}/root/tmp/hold"; done
status=0
wait "$running" || status=$?
[[ $status -eq 2 ]] || fail "a run with a file changed meanwhile exited $status"
grep -q 'pics/moved.gif: the file is being changed by another program; left as it is' \
  "$work/small.err" || fail "the changed file was not reported: $(cat "$work/small.err")"
[[ $(sha256sum < "$work/small/pics/moved.gif") == "$changed" ]] || fail "the changed file was overwritten"
[[ ! -e $work/small/pics/moved.gif.BAK ]] || fail "the changed file was backed up"
[[ -e $work/small/pics/kept.gif.BAK ]] || fail "the other file was not optimised"

step "a file changed while out done"

# The coordinator ended in the middle, its script and parallel killed once a
# bundle is done while host 3 holds others: --resume sends what was not done,
# and nothing is done twice.
mkdir -p "$work/resumed/pics"
for index in 1 2 3 4 5 6; do cp "$work/small/pics/kept.gif.BAK" "$work/resumed/pics/$index.gif"; done
mkfifo "/proc/${host_pid[3]}/root/tmp/hold"
rm -f "/proc/${host_pid[3]}/root/tmp/holding"
processed() { as_user "$work/coordinator" "$cli" --show-settings | sed -nE 's/^FILESPROCESSED=([0-9]+).*/\1/p'; }
before=$(processed)
cluster --bundle 1 "$work/resumed" "$work/resumed-state" > "$work/ended.out" 2>&1 &
running=$!
done_and_held() {
  [[ -e /proc/${host_pid[3]}/root/tmp/holding ]] && [[ $(wc -l < "$work/resumed-state/joblog") -ge 2 ]]
}
wait_for done_and_held || fail "no bundle was done while host 3 held one: $(cat "$work/ended.out")"
kill -KILL -- "-$(cat "$work/cluster.session")"
wait "$running" || true
rm -f "/proc/${host_pid[3]}/root/tmp/hold"
[[ $(find "$work/resumed" -name '*.BAK' | wc -l) -eq 0 ]] || fail "a file was adopted before the end"
cluster --resume --bundle 1 "$work/resumed" "$work/resumed-state" > "$work/resumed.out" ||
  fail "the resumed run failed: $(cat "$work/resumed.out")"
for index in 1 2 3 4 5 6; do
  cmp -s "$work/resumed/pics/$index.gif" "$work/small/pics/kept.gif" || fail "$index.gif was not optimised"
  cmp -s "$work/resumed/pics/$index.gif.BAK" "$work/small/pics/kept.gif.BAK" || fail "$index.gif has no backup"
done
after=$(processed)
[[ $((after - before)) -eq 6 ]] || fail "the resumed run processed $((after - before)) files, not 6"
[[ $(awk -F'\t' 'NR > 1 && $7 == 0' "$work/resumed-state/joblog" | wc -l) -eq 6 ]] ||
  fail "the job log does not show the six bundles done"

echo "cluster test: $files files over 3 hosts, one killed in the middle: passed"
