#!/bin/sh
# CPU time of a door left idle at its main menu: starts the built door as a local logon under a
# pseudo-terminal, logs on, leaves it at the menu, reads its utime+stime from /proc, ends it
# with SIGTERM. The bar is under 0.01% of one core; the figure is in whole 10 ms clock ticks.
# Usage: bench/idle_cpu.sh BUILD_DIR [SECONDS]
set -eu
if [ $# -lt 1 ]; then
  echo "usage: $0 BUILD_DIR [SECONDS]" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
seconds=${2:-60}
[ -x "$build/skarnvik" ] || { echo "no door at $build/skarnvik: build it first" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
printf 'GAP\r\nC:\\BBS\\NODE1\r\nThe Bench Board\r\nSysop Sam\r\n0\r\nWelcome\r\n10\r\n100\r\nY\r\nY\r\n' \
  > "$work/SKARNV.CFG"
cd "$work"  # the python below must not be exec'd: the trap removes this directory
python3 - "$build/skarnvik" "$seconds" <<'PYTHON'
import os, pty, select, signal, sys, time

door, seconds = sys.argv[1], float(sys.argv[2])
ticks = os.sysconf("SC_CLK_TCK")
pid, fd = pty.fork()
if pid == 0:
    os.execv(door, ["skarnvik", "SKARNV.CFG", "/L"])

seen = b""
def drain(timeout):
    global seen
    ready, _, _ = select.select([fd], [], [], timeout)
    if ready:
        try:
            seen += os.read(fd, 65536)
        except OSError:
            pass

def wait_for(text, limit=30.0):
    until = time.monotonic() + limit
    while text not in seen:
        if time.monotonic() > until:
            sys.exit("the door never showed %r" % text)
        drain(0.2)

def cpu_seconds():
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / ticks  # utime, stime

wait_for(b"name:")
os.write(fd, b"Bench Caller\r")
wait_for(b"Time Left")
drain(1.0)  # let the menu settle
start_cpu, start = cpu_seconds(), time.monotonic()
until = start + seconds
while time.monotonic() < until:
    drain(until - time.monotonic())  # only the status line's minute tick is expected
used, elapsed = cpu_seconds() - start_cpu, time.monotonic() - start
os.kill(pid, signal.SIGTERM)
_, status = os.waitpid(pid, 0)
print("idle at the menu for %.1f s: %.3f CPU seconds, %.4f%% of one core" %
      (elapsed, used, 100.0 * used / elapsed))
print("exit code after SIGTERM: %d" % (os.WEXITSTATUS(status) if os.WIFEXITED(status) else -1))
PYTHON
