#!/bin/sh
# A class folder on a slow file system: an ext4 image on a loop device whose writes the block
# I/O controller of a control group limits to a few operations a second (an fsync then takes
# tens of milliseconds, as on a busy network folder). A class of programs finishes a test at
# the same moment there, three times: without the answers log, with it, and with another
# program holding the answers log's lock for 25 seconds. Every result must be stored each time.
#
#   sudo scripts/slowfs.sh [BUILD] [STUDENTS] [WRITE_IOPS]
#
# BUILD is the build folder that holds keldrix (build), STUDENTS the class size (32),
# WRITE_IOPS the write operations a second (10). Needs root (loop device, mount, control
# group), Python 3, and the io controller of cgroup v2 or the blkio controller of cgroup v1.
# Takes about a minute; not part of the test command. Exit status 0 when no result was lost.
set -eu

build=${1:-build}
students=${2:-32}
iops=${3:-10}
here=$(cd "$(dirname "$0")" && pwd)
program=$(cd "$build" && pwd)/keldrix
[ -x "$program" ] || { echo "slowfs: no program $program (build first)" >&2; exit 2; }
[ "$(id -u)" = 0 ] || { echo "slowfs: needs root" >&2; exit 2; }

work=$(mktemp -d /tmp/keldrix-slowfs.XXXXXX)
image=$work/fs.img
mnt=$work/mnt
group=
loop=
cleanup() {
    if [ -n "$group" ]; then
        cat "$group/cgroup.procs" 2>/dev/null | while read -r p; do
            echo "$p" > "$parent/cgroup.procs" 2>/dev/null || true
        done
        rmdir "$group" 2>/dev/null || true
    fi
    umount "$mnt" 2>/dev/null || true
    [ -n "$loop" ] && losetup -d "$loop" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

truncate -s 256M "$image"
mkfs.ext4 -q -F "$image"
loop=$(losetup --find --show "$image")
mkdir "$mnt"
mount "$loop" "$mnt"
device=$(lsblk -dno MAJ:MIN "$loop" | tr -d ' ')

# This shell, and so every program it starts, goes into a group whose writes to the loop
# device are limited.
if [ -f /sys/fs/cgroup/cgroup.controllers ] && grep -qw io /sys/fs/cgroup/cgroup.controllers; then
    parent=/sys/fs/cgroup
    group=$parent/keldrix-slowfs-$$
    echo +io > "$parent/cgroup.subtree_control" 2>/dev/null || true
    mkdir "$group"
    echo "$device wiops=$iops" > "$group/io.max"
elif [ -d /sys/fs/cgroup/blkio ]; then
    parent=/sys/fs/cgroup/blkio
    group=$parent/keldrix-slowfs-$$
    mkdir "$group"
    echo "$device $iops" > "$group/blkio.throttle.write_iops_device"
else
    echo "slowfs: no block I/O controller (cgroup v2 io or v1 blkio)" >&2
    exit 2
fi
echo $$ > "$group/cgroup.procs"

folder=$mnt/class
mkdir "$folder"
python3 "$here/slowfs-class.py" --write-test "$folder/ONE.TST"

# How slow it is: one small write and its fsync.
python3 -c "
import os, time
fd = os.open('$folder/probe', os.O_WRONLY | os.O_CREAT, 0o644)
t = time.time()
for i in range(5):
    os.write(fd, b'x' * 62); os.fsync(fd)
print('one fsync: %.0f ms' % ((time.time() - t) * 200))
os.close(fd); os.unlink('$folder/probe')"

status=0
round() {
    what=$1
    shift
    : > "$folder/PLOXE.SCR"
    printf '%s: ' "$what"
    python3 "$here/slowfs-class.py" "$program" "$folder" --students "$students" "$@" || status=1
    if [ -f "$folder/PLOXE.ANS" ]; then
        echo "  answers records: $(( $(stat -c %s "$folder/PLOXE.ANS") / 512 ))"
    fi
}
rm -f "$folder/PLOXE.ANS"
round "without PLOXE.ANS"
: > "$folder/PLOXE.ANS"
round "with PLOXE.ANS"
: > "$folder/PLOXE.ANS"
round "PLOXE.ANS locked for 25 s by another program (no answers record can go in)" \
    --hold-answers 25
exit $status
