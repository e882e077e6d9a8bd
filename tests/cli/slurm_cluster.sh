#!/bin/sh
# Starts a one-node Slurm cluster (munge, slurmctld, slurmd) in the folder DIR, runs
# COMMAND there with SLURM_CONF set, stops the daemons and exits with COMMAND's
# status; 77 when the cluster cannot start (no Slurm or munge, or the node does not
# come up), with the reason on standard error.
# Usage: slurm_cluster.sh DIR COMMAND [ARGUMENTS...]
set -u
dir=$1
shift
for program in munged mungekey slurmctld slurmd sbatch sinfo; do
  command -v "$program" >/dev/null 2>&1 || { echo "no $program (Debian: slurm-wlm and munge)" >&2; exit 77; }
done
mkdir -p "$dir/state" "$dir/spool" "$dir/log"
host=$(hostname)
# Ports of this run's own, so that clusters of tests running at once do not meet.
base=$(( 20000 + ($$ % 20000) ))
pids=""
stop() {
  for pid in $pids; do kill "$pid" 2>/dev/null; done
  for pid in $pids; do
    n=0
    while kill -0 "$pid" 2>/dev/null && [ $n -lt 100 ]; do sleep 0.1; n=$((n + 1)); done
  done
  [ -S "$dir/munge.sock" ] && munged --stop --socket="$dir/munge.sock" >/dev/null 2>&1
}
trap stop EXIT
mungekey --create --keyfile="$dir/munge.key" >/dev/null 2>&1 || { echo "mungekey failed" >&2; exit 77; }
chmod 600 "$dir/munge.key"
munged --force --socket="$dir/munge.sock" --key-file="$dir/munge.key" --log-file="$dir/log/munged.log" \
  --pid-file="$dir/munged.pid" --seed-file="$dir/munged.seed" 2>"$dir/log/munged.err" ||
  { echo "munged does not start: $(cat "$dir/log/munged.err")" >&2; exit 77; }
cat > "$dir/slurm.conf" <<CONF
ClusterName=halvorntest
SlurmctldHost=$host(127.0.0.1)
SlurmUser=$(id -un)
SlurmdUser=$(id -un)
AuthType=auth/munge
AuthInfo=socket=$dir/munge.sock
CredType=cred/munge
SlurmctldPort=$base
SlurmdPort=$((base + 1))
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/log/slurmctld.log
SlurmdLogFile=$dir/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
MpiDefault=none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
ReturnToService=2
NodeName=$host NodeAddr=127.0.0.1 CPUs=$(nproc) State=UNKNOWN
PartitionName=local Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF="$dir/slurm.conf"
slurmctld -D -i >"$dir/log/slurmctld.out" 2>&1 &
pids="$pids $!"
slurmd -D >"$dir/log/slurmd.out" 2>&1 &
pids="$pids $!"
# The node is up when it is idle; bounded wait.
n=0
until sinfo -h -o %T 2>/dev/null | grep -q '^idle'; do
  n=$((n + 1))
  if [ $n -gt 300 ]; then
    echo "the Slurm node does not come up (non-root Slurm needs root for slurmd): $(tail -n 3 "$dir/log/slurmd.out")" >&2
    exit 77
  fi
  sleep 0.1
done
"$@"
status=$?
exit $status
