#!/usr/bin/env bash
# A one-node Slurm cluster of this machine, without systemd, for trying and
# testing "zentravo-cli convert --slurm":
#   scripts/local-slurm.sh start [DIR]   munged, slurmctld and slurmd on localhost
#   scripts/local-slurm.sh stop [DIR]    stops them; DIR is kept for its logs
#   scripts/local-slurm.sh env [DIR]     prints the exports the client tools need
# DIR (default /tmp/zentravo-slurm-$UID) holds the generated key, slurm.conf,
# state, spool and logs; nothing is written under /etc. The client tools find
# the cluster through SLURM_CONF=DIR/slurm.conf. slurmd must run as root to
# start jobs (without root, start exits with 77); ZV_SLURM_MAX_ARRAY_SIZE sets
# the cluster's MaxArraySize, ZV_SLURMCTLD_PORT and ZV_SLURMD_PORT its ports.
set -euo pipefail

command=${1:-}
dir=${2:-/tmp/zentravo-slurm-$(id -u)}
case "$command" in start | stop | env) ;; *)
  echo "usage: $0 start|stop|env [DIR]" >&2
  exit 2
  ;;
esac
(umask 077 && mkdir -p "$dir")
# Root runs and kills what the files in this folder say: it must be ours alone.
if [ -L "$dir" ] || [ "$(stat -c %u "$dir")" != "$(id -u)" ] || [ -n "$(find "$dir" -maxdepth 0 -perm /022)" ]; then
  echo "$0: $dir must be a folder of this user that no one else can write" >&2
  exit 1
fi
dir=$(cd "$dir" && pwd)
conf=$dir/slurm.conf
socket=$dir/munge/munge.socket
export SLURM_CONF=$conf MUNGE_SOCKET=$socket

if [ "$command" = env ]; then
  printf 'export SLURM_CONF=%q\n' "$conf"
  exit 0
fi

# The pid in FILE when that process still runs.
running_pid() {
  local pid
  pid=$(cat "$1" 2>/dev/null) || return 1
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null && echo "$pid"
}

# Stops the daemon whose pid FILE names, waiting for it to go.
stop_daemon() {
  local pid
  pid=$(running_pid "$1") || return 0
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
}

if [ "$command" = stop ]; then
  # The node first, so that its jobs' processes are ended by their own daemon.
  stop_daemon "$dir/slurmd.pid"
  stop_daemon "$dir/slurmctld.pid"
  stop_daemon "$dir/munge/munged.pid"
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "$0: skipped: slurmd runs jobs as their users and needs root" >&2
  exit 77
fi
for program in munged slurmctld slurmd sinfo; do
  command -v "$program" >/dev/null || PATH=$PATH:/usr/sbin
  command -v "$program" >/dev/null || {
    echo "$0: $program is missing; scripts/install-deps.sh installs slurm-wlm and munge" >&2
    exit 1
  }
done

mkdir -p "$dir/munge" "$dir/state" "$dir/spool"
chmod 0700 "$dir/munge"
if [ ! -s "$dir/munge/munge.key" ]; then
  (umask 077 && head -c 1024 /dev/urandom >"$dir/munge/munge.key")
fi

# The node as slurmd sees this machine, under the name localhost.
cpus=$(nproc)
memory=$(slurmd -C | sed -n 's/.*RealMemory=\([0-9]*\).*/\1/p')
cat >"$conf.new" <<EOF
ClusterName=zentravo-local
SlurmctldHost=localhost
SlurmctldPort=${ZV_SLURMCTLD_PORT:-6817}
SlurmdPort=${ZV_SLURMD_PORT:-6818}
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$socket
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/slurmctld.log
SlurmdLogFile=$dir/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SchedulerType=sched/backfill
MpiDefault=none
ReturnToService=2
MaxArraySize=${ZV_SLURM_MAX_ARRAY_SIZE:-1001}
KillWait=10
NodeName=localhost NodeAddr=127.0.0.1 CPUs=$cpus RealMemory=${memory:-1000} State=UNKNOWN
PartitionName=local Nodes=localhost Default=YES MaxTime=INFINITE State=UP
EOF
if ! cmp -s "$conf.new" "$conf"; then
  # Another configuration: daemons of the old one are restarted.
  mv "$conf.new" "$conf"
  stop_daemon "$dir/slurmd.pid"
  stop_daemon "$dir/slurmctld.pid"
else
  rm -f "$conf.new"
fi

running_pid "$dir/munge/munged.pid" >/dev/null ||
  munged --key-file="$dir/munge/munge.key" --socket="$socket" --pid-file="$dir/munge/munged.pid" \
    --log-file="$dir/munge/munged.log" --seed-file="$dir/munge/munged.seed" --force
running_pid "$dir/slurmctld.pid" >/dev/null || slurmctld -f "$conf"
running_pid "$dir/slurmd.pid" >/dev/null || slurmd -f "$conf" -N localhost

# Ready when the node takes jobs.
for _ in $(seq 150); do
  state=$(sinfo -h -n localhost -o %t 2>/dev/null || true)
  case "$state" in idle* | mix* | alloc*)
    echo "Slurm is up: SLURM_CONF=$conf (logs in $dir)"
    exit 0
    ;;
  esac
  sleep 0.2
done
echo "$0: the node did not become ready (state \"${state:-none}\"); see $dir/slurmctld.log and $dir/slurmd.log" >&2
exit 1
