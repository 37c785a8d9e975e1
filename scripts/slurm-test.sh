#!/usr/bin/env bash
# Renders part of the committed show on a one-node Slurm cluster started
# here (munged, slurmctld and slurmd in a temporary folder, on loopback
# ports, no systemd or cgroups) with `halvorine-tool render --slurm`, and
# compares the frames with one whole engine run byte for byte and the video's
# frame count and sound. Every process the test started - daemons, job
# steps, engines - is stopped when it ends, also when it fails.
# Usage: scripts/slurm-test.sh [BUILD_DIR]   (needs root and the packages of
# scripts/install-deps.sh; .ci/run calls it after scripts/test.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=$(cd "${1:-build}" && pwd)
TOOL=$BUILD/halvorine-tool
ENGINE=$BUILD/halvorine
PORT_CTLD=${HV_SLURMCTLD_PORT:-17817}
PORT_SLURMD=${HV_SLURMD_PORT:-17818}

work=$(mktemp -d /tmp/hv-slurm.XXXXXX)
chmod 755 "$work"
export SLURM_CONF=$work/slurm.conf
pids=()

# Ends every process whose environment names this test's configuration (the
# daemons, and the job steps and engines the array started), then the ones
# started here by id.
stop_all() {
  local status=$?
  set +e
  if [ -f "$SLURM_CONF" ] && command -v scancel >/dev/null; then
    timeout 10 scancel --quiet --user="$(id -un)" 2>/dev/null
  fi
  for p in /proc/[0-9]*; do
    local pid=${p#/proc/}
    [ "$pid" = "$$" ] && continue
    if { tr '\0' '\n' <"$p/environ"; } 2>/dev/null | grep -qxF "SLURM_CONF=$SLURM_CONF"; then
      kill -TERM "$pid" 2>/dev/null
    fi
  done
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null; done
  for _ in $(seq 50); do
    local alive=0
    for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null && alive=1; done
    [ $alive -eq 0 ] && break
    sleep 0.1
  done
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null; done
  if [ $status -ne 0 ]; then
    echo "-- slurm test failed; daemon logs:" >&2
    tail -n 20 "$work"/*.log "$work"/munge/munged.log 2>/dev/null >&2
    for f in "$work"/out.mp4.render/*.log; do [ -f "$f" ] && { echo "-- $f" >&2; tail -n 20 "$f" >&2; }; done
  fi
  rm -rf "$work"
  exit $status
}
trap stop_all EXIT
trap 'exit 130' INT TERM

# munged: its socket folder readable by all, the key in a folder of its own.
mkdir -m 755 "$work/munge"
mkdir -m 700 "$work/key"
dd if=/dev/urandom of="$work/key/munge.key" bs=1024 count=1 status=none
chmod 600 "$work/key/munge.key"
munged --foreground --force --socket="$work/munge/socket" --key-file="$work/key/munge.key" \
  --pid-file="$work/munge/munged.pid" --log-file="$work/munge/munged.log" --seed-file="$work/munge/seed" \
  >/dev/null 2>&1 &
pids+=($!)

host=$(hostname -s)
cpus=$(nproc)
mkdir -p "$work/state" "$work/spool"
cat >"$SLURM_CONF" <<EOF
ClusterName=hvtest
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$PORT_CTLD
SlurmdPort=$PORT_SLURMD
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$work/munge/socket
SlurmUser=$(id -un)
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
MailProg=/bin/true
SchedulerType=sched/builtin
SchedulerParameters=batch_sched_delay=0
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
ReturnToService=2
NodeName=$host NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=render Nodes=$host Default=YES MaxTime=INFINITE State=UP
EOF
for _ in $(seq 50); do [ -S "$work/munge/socket" ] && break; sleep 0.1; done
slurmctld -D -i -f "$SLURM_CONF" >>"$work/slurmctld.log" 2>&1 &
pids+=($!)
slurmd -D -f "$SLURM_CONF" >>"$work/slurmd.log" 2>&1 &
pids+=($!)
for _ in $(seq 150); do
  state=$(sinfo --noheader --format=%T 2>/dev/null || true)
  [ "$state" = idle ] && break
  sleep 0.2
done
[ "$state" = idle ] || { echo "the Slurm node did not come up (state: ${state:-none})" >&2; exit 1; }

# The show in a folder of its own (each engine writes its errorlog.txt there).
mkdir "$work/show"
cp -r data "$work/show/data"
rm -f "$work/show/data/00101010.far"

# 4 s across the switch at 8 s, in 3 segments of the job array.
"$TOOL" render "$work/show" "$work/out.mp4" --slurm --slurm-args "--partition=render" --segments 3 \
  --size 96x72 --from 6 --to 10 --keep-frames "$work/kept"

# One engine from the start, up to the range's end.
HALVORINE_PATH=$work/show SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "$ENGINE" --no-lock --start \
  --size 96x72 --frame-ms 40 --frames 250 --capture "$work/whole" >/dev/null
differ=0
for i in $(seq 0 99); do
  cmp -s "$(printf '%s/kept/frame%05d.bmp' "$work" "$i")" "$(printf '%s/whole/frame%05d.bmp' "$work" $((i + 150)))" ||
    differ=$((differ + 1))
done
[ -e "$(printf '%s/kept/frame%05d.bmp' "$work" 100)" ] && { echo "more frames than the range holds" >&2; exit 1; }
[ $differ -eq 0 ] || { echo "$differ of 100 frames differ from the whole run" >&2; exit 1; }
frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$work/out.mp4")
audio=$(ffprobe -v error -select_streams a:0 -show_entries stream=codec_type -of csv=p=0 "$work/out.mp4")
[ "$frames" = 100 ] || { echo "the video holds $frames frames, not 100" >&2; exit 1; }
[ "$audio" = audio ] || { echo "the video has no sound" >&2; exit 1; }
[ ! -e "$work/out.mp4.render" ] || { echo "the work folder was left behind" >&2; exit 1; }
echo "Slurm render: 100 frames in 3 tasks equal the whole run"
echo "1 passed, 0 failed"
