#!/usr/bin/env bash
# usage: tools/stress.sh [KOM]
#
# Packs and unpacks a member just under 2 GiB, the largest an archive holds,
# and checks that it comes back byte for byte and that neither run's peak
# memory grows with the member (it is streamed, never held whole). Needs
# about 8 GiB free in the scratch folder ($KOM_STRESS_DIR, else /var/tmp);
# with less, it says so and does nothing. Too slow for the usual test run.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
kom=${1:-$root/build-rel/src/cli/kom}
if [ ! -x "$kom" ]; then
  cmake -S "$root" -B "$root/build-rel" -DCMAKE_BUILD_TYPE=Release -DKOM_BUILD_GUI=OFF -DKOM_BUILD_BENCH=OFF >/dev/null
  cmake --build "$root/build-rel" --target kom -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
fi

member=$(( (1 << 31) - (1 << 20) ))   # 2 GiB - 1 MiB
needed_kib=$(( 8 << 20 ))
memory_limit_kib=$(( 256 << 10 ))

scratch_root=${KOM_STRESS_DIR:-/var/tmp}
free_kib=$(df -Pk "$scratch_root" | awk 'NR == 2 { print $4 }')
if [ "$free_kib" -lt "$needed_kib" ]; then
  echo "stress: skipped: $((free_kib >> 20)) GiB free in $scratch_root, 8 GiB needed"
  exit 0
fi
scratch=$(mktemp -d "$scratch_root/kom-stress.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# Half random, half zeros in every 64 KiB: the stream stays well below 2 GiB
# and is slow enough to compress to show a streaming fault.
mkdir "$scratch/big"
python3 - "$scratch/big/member.bin" "$member" <<'PY'
import os, sys
path, size = sys.argv[1], int(sys.argv[2])
with open(path, "wb") as f:
    while size > 0:
        block = (os.urandom(32768) + bytes(32768))[:size]
        f.write(block)
        size -= len(block)
PY
echo "xyz" > "$scratch/big/small.txt"

# Runs kom, reports its exit status, peak memory and time; fails on an error
# or on a peak above the limit.
measured() {
  local what=$1
  shift
  local report=$scratch/time.txt
  python3 - "$report" "$kom" "$@" <<'PY'
import os, subprocess, sys, time
report, command = sys.argv[1], sys.argv[2:]
start = time.monotonic()
process = subprocess.Popen(command)
_, status, usage = os.wait4(process.pid, 0)
with open(report, "w") as f:
    f.write("%d %d %.1f\n" % (os.waitstatus_to_exitcode(status), usage.ru_maxrss, time.monotonic() - start))
PY
  read -r status peak seconds <"$report"
  echo "stress: $what: exit $status, peak memory $((peak >> 10)) MiB, $seconds s"
  [ "$status" -eq 0 ] || { echo "stress: $what failed" >&2; exit 1; }
  [ "$peak" -le "$memory_limit_kib" ] || { echo "stress: $what: memory grew with the member" >&2; exit 1; }
}

measured pack pack --quiet "$scratch/big"
measured verify verify --quiet "$scratch/big.Kom"
mv "$scratch/big" "$scratch/original"
measured unpack unpack --quiet "$scratch/big.Kom"
for name in member.bin small.txt; do
  cmp "$scratch/original/$name" "$scratch/big/$name"
done
leftovers=$(find "$scratch" -name '.*.tmp' | wc -l)
[ "$leftovers" -eq 0 ] || { echo "stress: temporary files left behind" >&2; exit 1; }
echo "stress: a member of $member bytes round-trips"
