#!/usr/bin/env bash
# tests/batch_system_test.sh: recgen-mpi and reccheck-mpi under a real batch system, Debian's Slurm on this machine
# (one node): salloc and sbatch with mpirun, srun with PMIx, a job array of parts and a job that depends on it, with
# the job scripts of doc/cluster.md as they stand, every file compared with recgen's bytes. Installs Slurm and munge
# where missing, starts their daemons itself (as root, no systemd, a private configuration), stops them at the end.
# With --nodes, three nodes instead, each in network, host-name and mount namespaces of its own (entered with
# nsenter: `ip netns exec` would hide the cgroup tree that slurmd reads), with a private temporary directory (as
# PMIx needs) and a node-local scratch directory: node-local parts, checked where they lie.
# Exits 0 with a "skipped: REASON" line where Slurm, or the nodes, can't be installed or started.
#
# Usage: tests/batch_system_test.sh [--nodes] BUILD_DIR
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
node_count=1
if [ "${1:-}" = --nodes ]; then
  node_count=3
  shift
fi
build_dir=$(cd "${1:?usage: batch_system_test.sh [--nodes] BUILD_DIR}" && pwd)
# Every wait below is bounded; the whole run too.
deadline=$((SECONDS + ${RECGEN_BATCH_TEST_SECONDS:-600}))

skip() {
  echo "skipped: $*"
  exit 0
}
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

[ "$(id -u)" = 0 ] || skip "the daemons are started as root, and this is not root"
for program in recgen recgen-mpi reccheck reccheck-mpi; do
  [ -x "$build_dir/$program" ] || skip "$build_dir has no $program"
done
command -v mpirun >/dev/null 2>&1 || skip "no mpirun"

if ! command -v slurmctld >/dev/null 2>&1 || ! command -v slurmd >/dev/null 2>&1 ||
  ! command -v sbatch >/dev/null 2>&1 || ! command -v munged >/dev/null 2>&1; then
  packages=(slurmctld slurmd slurm-client munge)
  if ! DEBIAN_FRONTEND=noninteractive timeout 300 apt-get install -y -qq --no-install-recommends "${packages[@]}" \
    >/dev/null 2>&1; then
    (timeout 300 apt-get update -qq && DEBIAN_FRONTEND=noninteractive timeout 300 apt-get install -y -qq \
      --no-install-recommends "${packages[@]}") >/dev/null 2>&1 || skip "Slurm could not be installed"
  fi
fi

# No variable of a Slurm job this may run in reaches the private cluster.
while read -r name; do unset "$name"; done < <(env | sed -n 's/^\(SLURM_[A-Za-z0-9_]*\)=.*/\1/p')

work=$(mktemp -d)
started=()
bridge=""
stop_everything() {
  local status=$?
  # The jobs first (their steps are not the daemons' children), then the daemons, newest first.
  if [ -n "${SLURM_CONF:-}" ] && [ -f "$SLURM_CONF" ]; then
    timeout 10 scancel --full --quiet --user=root >/dev/null 2>&1 || true
    for _ in $(seq 50); do
      [ -z "$(timeout 5 squeue --noheader 2>/dev/null)" ] && break
      sleep 0.2
    done
  fi
  for ((i = ${#started[@]} - 1; i >= 0; i--)); do kill "${started[i]}" 2>/dev/null || true; done
  for pid in "${started[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  [ -z "$bridge" ] || ip link delete "$bridge" 2>/dev/null || true
  rm -rf "$work"
  exit "$status"
}
trap stop_everything EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 141' PIPE
trap 'exit 143' TERM

# munge: its key in a directory of mode 0700, its socket in one of 0755.
mkdir -m 0700 "$work/munge"
mkdir -m 0755 "$work/munge-socket" "$work/state" "$work/spool" "$work/log" "$work/tmp" "$work/jobs" "$work/data"
socket="$work/munge-socket/munge.socket.2"
(umask 077 && head -c 1024 /dev/urandom >"$work/munge/munge.key")
munged --foreground --force --key-file="$work/munge/munge.key" --socket="$socket" \
  --pid-file="$work/munge/munged.pid" --log-file="$work/log/munged.log" --seed-file="$work/munge/munged.seed" \
  >"$work/log/munged.out" 2>&1 &
started+=($!)
for _ in $(seq 50); do [ -S "$socket" ] && break; sleep 0.1; done
[ -S "$socket" ] || skip "munged did not start: $(tail -n 3 "$work/log/munged.out" | tr '\n' ' ')"

# Ports, and for the nodes a network, of this run's own, so that another run beside it (or a Slurm of the
# machine's) is not met; below the system's range of ports for outgoing connections (from 32768 on
# Linux), which any program's connection may hold at the moment slurmctld binds.
port=$((10000 + ($$ % 10000) * 2))
nodes=()
holders=() # with --nodes, a process in each node's namespaces
if [ "$node_count" = 1 ]; then
  controller=127.0.0.1
  nodes=(recgen-node)
  node_lines="NodeName=recgen-node NodeHostname=$(hostname -s) NodeAddr=127.0.0.1 CPUs=4 State=UNKNOWN"
else
  net=10.213.$((100 + $$ % 100))
  controller=$net.1
  bridge=rgbr$$
  ip link add "$bridge" type bridge 2>/dev/null || skip "no bridge can be made here for the nodes' network"
  ip addr add "$controller/24" dev "$bridge" && ip link set "$bridge" up
  printf '127.0.0.1 localhost\n%s %s\n' "$controller" "$(hostname -s)" >"$work/hosts"
  for k in 1 2 3; do printf '%s.%s node%s\n' "$net" $((k + 1)) "$k" >>"$work/hosts"; done
  mkdir -p "$work/scratch"
  node_lines=""
  for k in 1 2 3; do
    # The node's own names, temporary directory and scratch; they stay while its holder sleeps.
    unshare --net --uts --mount --propagation private sh -c "hostname node$k && mount --bind '$work/hosts' /etc/hosts &&
      mount -t tmpfs none '$work/tmp' && mount -t tmpfs none '$work/scratch' && exec sleep 100000" \
      >"$work/log/node$k.out" 2>&1 &
    started+=($!)
    holders+=($!)
    nodes+=("node$k")
    node_lines+="NodeName=node$k NodeHostname=node$k NodeAddr=$net.$((k + 1)) CPUs=4 State=UNKNOWN"$'\n'
  done
  for k in 1 2 3; do
    holder=${holders[k - 1]}
    for _ in $(seq 50); do
      [ "$(nsenter --uts --target "$holder" hostname 2>/dev/null)" = "node$k" ] && break
      sleep 0.1
    done
    ip link add "rgv$$$k" type veth peer name eth0 netns "$holder" 2>/dev/null ||
      skip "the nodes' namespaces can't be started: $(cat "$work/log/node$k.out")"
    ip link set "rgv$$$k" master "$bridge" up
    nsenter --net --target "$holder" sh -c "ip addr add $net.$((k + 1))/24 dev eth0 && ip link set eth0 up &&
      ip link set lo up"
  done
fi
# Runs a command on node K (1 to 3) as the node's own processes run.
on_node() {
  local k=$1
  shift
  nsenter --no-fork --net --uts --mount --target "${holders[k - 1]}" "$@"
}
export SLURM_CONF="$work/slurm.conf"
cat >"$SLURM_CONF" <<EOF
ClusterName=recgen-test
SlurmctldHost=$(hostname -s)($controller)
SlurmctldPort=$port
SlurmdPort=$((port + 1))
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$socket
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool/%n
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/spool/%n/slurmd.pid
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
MpiDefault=pmix
SwitchType=switch/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
SlurmdParameters=config_overrides
ReturnToService=2
MinJobAge=600
AccountingStorageType=accounting_storage/none
JobAcctGatherType=jobacct_gather/none
JobCompType=jobcomp/none
$node_lines
PartitionName=test Nodes=ALL Default=YES MaxTime=INFINITE State=UP
EOF
slurmctld -D -i >"$work/log/slurmctld.out" 2>&1 &
controller_pid=$!
started+=($!)
for k in $(seq "$node_count"); do
  node=${nodes[k - 1]}
  mkdir -p "$work/spool/$node"
  if [ "$node_count" = 1 ]; then
    slurmd -D -N "$node" >"$work/log/slurmd-$node.out" 2>&1 &
  else
    # PMIx's server in slurmd keeps its files in TMPDIR: the node's own.
    # (nsenter itself, not on_node: a function run in the background is a subshell, and $! would be its.)
    nsenter --no-fork --net --uts --mount --target "${holders[k - 1]}" env TMPDIR="$work/tmp" \
      slurmd -D -N "$node" >"$work/log/slurmd-$node.out" 2>&1 &
  fi
  started+=($!)
done
idle=""
for _ in $(seq 150); do
  idle=$(timeout 5 sinfo --noheader --format=%T 2>/dev/null | sort -u || true)
  [ "$idle" = idle ] && break
  kill -0 "$controller_pid" 2>/dev/null || break # it ended (a port taken, say): its log says why
  sleep 0.2
done
if [ "$idle" != idle ]; then
  skip "Slurm did not start (nodes: $(echo "${idle:-none}" | tr '\n' ' ')): $(tail -q -n 2 "$work"/log/slurm*.out |
    tr '\n' ' ')"
fi
echo "Slurm $(sinfo --version | awk '{print $2}') started: nodes $(sinfo --noheader --format=%N)," \
  "$(sinfo --noheader --format=%c) CPUs each"

# What the jobs run with: the programs under test first on PATH, mpirun as root, a private directory for
# Open MPI's and PMIx's session files. sbatch and srun hand the environment on to the jobs.
export PATH="$build_dir:$PATH" TMPDIR="$work/tmp" OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1

# The job scripts of doc/cluster.md, each a block fenced as "```sh job=NAME".
awk -v dir="$work/jobs" '
  /^```sh job=/ { name = substr($2, 5); file = dir "/" name; next }
  /^```/ && file != "" { close(file); file = ""; next }
  file != "" { print > file }' "$source_dir/doc/cluster.md"
for job in parts.sh srun.sh write-part.sh check-part.sh check-parts.sh node-parts.sh node-check.sh; do
  [ -s "$work/jobs/$job" ] || fail "doc/cluster.md has no job script $job"
done

arguments=(-l20 1:5 7:3 12-15 100000)
line=22
records=100000
cd "$work/data"
recgen -f"$work/recgen.dat" "${arguments[@]}" >/dev/null

# The parts of 4 ranks are recgen's file: each of its range's size, and in order its bytes.
expect_parts() {
  local what=$1 part
  for part in 0 1 2 3; do
    [ -f "test.dat.$part" ] || fail "$what: no test.dat.$part"
    local first=$((records * part / 4)) end=$((records * (part + 1) / 4))
    [ "$(stat -c %s "test.dat.$part")" = $(((end - first) * line)) ] || fail "$what: test.dat.$part has a wrong size"
  done
  cat test.dat.0 test.dat.1 test.dat.2 test.dat.3 | cmp - "$work/recgen.dat" || fail "$what: not recgen's bytes"
  rm -f test.dat.*
  echo "ok: $what"
}

# A job's state, polled (sbatch --wait polls only every few seconds), until it has ended; for an array,
# until every task has. Prints the states of its tasks, once each.
job_states() {
  timeout 10 scontrol show job --oneliner "$1" 2>/dev/null | sed -n 's/.* JobState=\([A-Z_]*\) .*/\1/p' | sort -u
}
unended='^(PENDING|CONFIGURING|RUNNING|COMPLETING|REQUEUED|RESIZING|SUSPENDED)$'
wait_for_job() {
  local states
  while [ "$SECONDS" -lt "$deadline" ]; do
    states=$(job_states "$1")
    if [ -n "$states" ] && ! echo "$states" | grep -qE "$unended"; then
      echo "$states" | tr '\n' ' ' | sed 's/ $//'
      return
    fi
    sleep 0.1
  done
  fail "job $1 did not end in time: $(job_states "$1" | tr '\n' ' ')"
}
expect_completed() {
  local states
  states=$(wait_for_job "$1")
  [ "$states" = COMPLETED ] || fail "$2: job $1 ended $states: $(cat slurm-"$1"*.out 2>/dev/null | head -n 20)"
}
bounded() { timeout "$((deadline - SECONDS > 5 ? deadline - SECONDS : 5))" "$@"; }

if [ "$node_count" = 3 ]; then
  # Six parts on the nodes' own scratch, two a node, checked where they lie by a job of the same layout.
  scratch="$work/scratch/test.dat"
  job=$(sbatch --parsable "$work/jobs/node-parts.sh" "$scratch")
  expect_completed "$job" "sbatch node-parts.sh"
  for k in 1 2 3; do
    held=$(on_node "$k" sh -c "cd '$work/scratch' && echo test.dat.*")
    [ "$held" = "test.dat.$((2 * k - 2)) test.dat.$((2 * k - 1))" ] || fail "node$k holds $held"
  done
  for part in 0 1 2 3 4 5; do on_node $((part / 2 + 1)) cat "$scratch.$part"; done | cmp - "$work/recgen.dat" ||
    fail "the nodes' parts in order are not recgen's bytes"
  [ -z "$(ls "$work/scratch")" ] || fail "parts outside the nodes: $(ls "$work/scratch")"
  echo "ok: sbatch node-parts.sh: parts 0 to 5 on the nodes' own scratch, two a node in block layout"
  job=$(sbatch --parsable "$work/jobs/node-check.sh" "$scratch")
  expect_completed "$job" "sbatch node-check.sh"
  grep -qx 'same records: yes' node-check.report || fail "node-check.sh: $(cat node-check.report)"
  # Another layout puts ranks where their parts are not, and the check says so.
  job=$(sbatch --parsable --nodes=2 --ntasks-per-node=3 "$work/jobs/node-check.sh" "$scratch")
  states=$(wait_for_job "$job")
  [ "$states" = FAILED ] || fail "a check of 2 nodes of 3 tasks ended $states"
  for missing in "2 (read on host node1)" "4 (read on host node2)" "5 (read on host node2)"; do
    grep -q "^reccheck-mpi: to write again: $scratch.$missing" slurm-"$job".out ||
      fail "a check of 2 nodes of 3 tasks: $(head -n 8 slurm-"$job".out)"
  done
  echo "ok: sbatch node-check.sh checks the parts where they lie; on other nodes it names the parts it can't find"
  echo "batch system, three nodes: every job ran as doc/cluster.md says, in $SECONDS s"
  exit 0
fi

# salloc runs mpirun in an allocation of its own: no host file, the ranks where Slurm put the tasks.
bounded salloc --quiet --ntasks=4 --time=10 mpirun recgen-mpi --parts -f"$PWD/test.dat" "${arguments[@]}" >/dev/null
expect_parts "salloc, mpirun recgen-mpi --parts"

job=$(sbatch --parsable "$work/jobs/parts.sh")
expect_completed "$job" "sbatch parts.sh"
expect_parts "sbatch parts.sh (mpirun recgen-mpi --parts)"

job=$(sbatch --parsable "$work/jobs/srun.sh")
expect_completed "$job" "sbatch srun.sh"
grep -qx 'same records: yes' srun.report || fail "srun reccheck-mpi: $(cat srun.report)"
expect_parts "sbatch srun.sh (srun --mpi=pmix recgen-mpi and reccheck-mpi --parts)"

# The array, and the checks that wait for it: as doc/cluster.md submits them.
array=$(sbatch --parsable "$work/jobs/write-part.sh")
each=$(sbatch --parsable --dependency=afterok:"$array" "$work/jobs/check-part.sh")
all=$(sbatch --parsable --dependency=afterok:"$array" "$work/jobs/check-parts.sh")
expect_completed "$array" "the array write-part.sh"
expect_completed "$each" "the array check-part.sh"
expect_completed "$all" "check-parts.sh"
for part in 0 1 2 3; do
  grep -qx 'same records: yes' "part.$part.report" || fail "check-part.sh, part $part: $(cat "part.$part.report")"
  grep -qx "part: $part/4, records $((records * part / 4 + 1)) to $((records * (part + 1) / 4)) of $records" \
    "part.$part.report" || fail "check-part.sh, part $part: $(cat "part.$part.report")"
done
reccheck --combine part.0.report part.1.report part.2.report part.3.report -- "${arguments[@]}" >combined.report ||
  fail "reccheck --combine of the parts' reports: $(cat combined.report)"
grep -qx 'same records: yes' combined.report || fail "reccheck --combine: $(cat combined.report)"
grep -qx 'same records: yes' parts.report || fail "check-parts.sh: $(cat parts.report)"
cp test.dat.2 "$work/part.2"
expect_parts "a job array of recgen-mpi --part, then reccheck --part and reccheck-mpi --parts"

# The part the array wrote without MPI: each task alone, also where srun gives no PMI at all. Started as one of
# several tasks of a step, it is refused.
bounded srun --mpi=none --ntasks=1 recgen-mpi --part 2/4 -f"$PWD/test.dat" "${arguments[@]}" >/dev/null
cmp test.dat.2 "$work/part.2" || fail "srun --mpi=none recgen-mpi --part 2/4: not the array's part"
rm -f test.dat.2
status=0
bounded srun --mpi=pmix --ntasks=2 recgen-mpi --part 2/4 -f"$PWD/test.dat" "${arguments[@]}" >/dev/null \
  2>"$work/refused" || status=$?
[ "$status" = 1 ] || fail "srun --ntasks=2 recgen-mpi --part: status $status"
grep -q "^recgen-mpi: --part R/N is one process's work" "$work/refused" || fail "$(cat "$work/refused")"
[ -z "$(ls test.dat* 2>/dev/null)" ] || fail "a refused --part left $(ls test.dat*)"
echo "ok: recgen-mpi --part under srun --mpi=none, and refused in a step of 2 tasks"

# MPI runs need PMIx: Debian's Open MPI has no other client, and ends with status 1 without it.
for mpi in pmi2 none; do
  status=0
  bounded srun --mpi="$mpi" --ntasks=2 recgen-mpi --parts -f"$PWD/test.dat" "${arguments[@]}" >/dev/null \
    2>"$work/err" || status=$?
  [ "$status" = 1 ] || fail "srun --mpi=$mpi recgen-mpi: status $status"
done
rm -f test.dat.*
echo "ok: srun --mpi=pmi2 and --mpi=none end MPI runs with status 1"

# scancel: 143 from srun, CANCELLED for a batch job. --time counts whole minutes.
long=(recgen-mpi -f/dev/null -l100 2000000000)
bounded srun --mpi=pmix --job-name=recgen-cancelled --ntasks=2 "${long[@]}" >/dev/null 2>"$work/cancelled" &
srun_pid=$!
for _ in $(seq 100); do
  [ -n "$(squeue --noheader --name=recgen-cancelled --states=running)" ] && break
  sleep 0.1
done
scancel --name=recgen-cancelled
status=0
wait "$srun_pid" || status=$?
[ "$status" = 143 ] || fail "srun after scancel: status $status: $(cat "$work/cancelled")"
printf '#!/bin/sh\nexec mpirun %s\n' "${long[*]}" >"$work/long.sh"
job=$(sbatch --parsable --ntasks=2 --time=0:30 "$work/long.sh")
for _ in $(seq 100); do [ "$(job_states "$job")" = RUNNING ] && break; sleep 0.1; done
limit=$(scontrol show job --oneliner "$job" | sed -n 's/.* TimeLimit=\([0-9:]*\) .*/\1/p')
[ "$limit" = 00:01:00 ] || fail "--time=0:30 gave the limit $limit"
scancel "$job"
states=$(wait_for_job "$job")
[ "$states" = CANCELLED ] || fail "sbatch after scancel: $states"
echo "ok: scancel gives 143 from srun and CANCELLED from sbatch; --time=0:30 is a limit of 00:01:00"

echo "batch system: every job ran as doc/cluster.md says, in $SECONDS s"
