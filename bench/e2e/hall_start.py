"""Start-up of the client into the hall on loopback, and its peak memory.

Lays out a demo installation with `cmake --install`, starts the development
platform on free ports, writes config.db for an automatic login, then starts
"GXHall.exe -n" RUNS times with the web banner off and RUNS times with it on.
For each run it measures the time until the hall logs its first frame
(log.txt, polled every 2 ms) and the client's peak resident memory (VmHWM)
while the hall runs. Prints medians and ratios: to the 1.5 s goal, and of the
banner run to the run without it.
"""
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

GOAL_S = 1.5


def run(cmd, **kw):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kw)


def start_platform(folder):
    out = open(os.path.join(folder, "platform", "devserver.out"), "w")
    proc = subprocess.Popen(
        [os.path.join(folder, "tools", "gxdevserver"), "--accounts", os.path.join(folder, "platform", "accounts.txt"),
         "--record", os.path.join(folder, "platform", "record.txt"), "--http-root",
         os.path.join(folder, "platform", "www"), "--lifetime", "900"], stdout=out, stderr=subprocess.STDOUT)
    ports = {}
    for _ in range(200):
        text = open(out.name).read()
        if "ready\n" in text:
            for line in text.splitlines():
                m = re.match(r"(\w+) [\d.]+:(\d+)$", line)
                if m:
                    ports[m.group(1)] = int(m.group(2))
            return proc, ports
        time.sleep(0.05)
    proc.kill()
    raise SystemExit("gxdevserver did not start")


def write(path, text):
    with open(path, "wb") as f:
        f.write(text.encode("ascii"))


def prepare(folder, build, ports):
    http = "127.0.0.1:%d" % ports["http"]
    write(os.path.join(folder, "update.ini"),
          "[REG]\r\nIP=127.0.0.1\r\nPORT=%d\r\n[ServerDX]\r\nAddress0=%s\r\n" % (ports["reg"], http))
    local = open(os.path.join(folder, "local.ini"), "rb").read().decode("gbk")
    local = re.sub(r"127\.0\.0\.1:\d+", http, local)
    with open(os.path.join(folder, "local.ini"), "wb") as f:
        f.write(local.encode("gbk"))
    stage = os.path.join(folder, ".login-stage")
    shutil.copytree(os.path.join(build, "content", "stage", "login"), stage)
    write(os.path.join(stage, "server.luac"),
          'Login_Server = { { EnName = "DX", Count = 1, Address1 = "127.0.0.1:%d" } }\n' % ports["login"])
    run([os.path.join(build, "tools", "gxp", "gxp"), "pack", os.path.join(folder, "login.gxp"), stage])
    # A long heartbeat and no automatic end: each run is ended once measured.
    write(os.path.join(folder, "hall", "hall.ini"), "[Hall]\r\nHeartbeat=15000\r\n[Demo]\r\nAutoShot=0\r\nAutoQuit=0\r\n")
    run([os.path.join(build, "tools", "storetool", "storetool"), "write-config", "--dir", folder, "--fresh",
         "--history0", "demo", "--save-password", "1", "--auto-login", "1", "--account", "demo",
         "--password", "demo123", "--server", "DX1", "--server-number", "1"])


def peak_kib(pid):
    try:
        for line in open("/proc/%d/status" % pid):
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    except OSError:
        pass
    return 0


def rss_with_children_kib(pid):
    """Resident memory of the client and its descendants (the web engine's
    helper processes) now."""
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                stat = open("/proc/%s/stat" % entry).read()
                parents[int(entry)] = int(stat[stat.rfind(")") + 2:].split()[1])
            except (OSError, ValueError, IndexError):
                pass
    family, grew = {pid}, True
    while grew:
        grew = False
        for child, parent in parents.items():
            if parent in family and child not in family:
                family.add(child)
                grew = True
    total = 0
    for member in family:
        try:
            for line in open("/proc/%d/status" % member):
                if line.startswith("VmRSS:"):
                    total += int(line.split()[1])
        except OSError:
            pass
    return total


def one_run(folder, banner):
    log = os.path.join(folder, "log.txt")
    if os.path.exists(log):
        os.remove(log)
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", GX_UNATTENDED="1", SDL_AUDIODRIVER="dummy",
               GX_WEB_BANNER="1" if banner else "0", QTWEBENGINE_DISABLE_SANDBOX="1",
               XDG_RUNTIME_DIR=os.path.join(folder, ".run"), GX_OPEN_COMMAND="true")
    started = time.monotonic()
    proc = subprocess.Popen([os.path.join(folder, "GXHall.exe"), "-n"], cwd=folder, env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    first = None
    peak = 0
    family = 0
    polls = 0
    deadline = started + 30
    while time.monotonic() < deadline and proc.poll() is None:
        peak = max(peak, peak_kib(proc.pid))
        polls += 1
        if first is not None and polls % 25 == 0:
            family = max(family, rss_with_children_kib(proc.pid))
        if first is None:
            try:
                if "hall: first frame" in open(log, encoding="utf-8", errors="replace").read():
                    first = time.monotonic() - started
                    settle = time.monotonic() + 2.0  # the hall's first seconds: rooms, chat, head picture
            except OSError:
                pass
        elif time.monotonic() >= settle:
            break
        time.sleep(0.002)
    peak = max(peak, peak_kib(proc.pid))
    family = max(family, rss_with_children_kib(proc.pid))
    proc.send_signal(signal.SIGKILL)
    proc.wait()
    return first, peak, family


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    folder = tempfile.mkdtemp(prefix="gx-bench-e2e-")
    try:
        run(["cmake", "--install", build, "--prefix", folder])
        os.makedirs(os.path.join(folder, ".run"), mode=0o700)
        platform, ports = start_platform(folder)
        try:
            prepare(folder, build, ports)
            results = {}
            for banner in (False, True):
                times, peaks, families = [], [], []
                one_run(folder, banner)  # warm the file cache
                for _ in range(runs):
                    t, p, f = one_run(folder, banner)
                    if t is None:
                        raise SystemExit("the hall did not open (banner %s); see %s" % (banner, folder))
                    times.append(t)
                    peaks.append(p)
                    families.append(f)
                results[banner] = (statistics.median(times), min(times), max(times), statistics.median(peaks),
                                   statistics.median(families))
        finally:
            platform.send_signal(signal.SIGTERM)
            platform.wait()
        print("hallclient -n to the hall's first frame, loopback, %d runs each (median, min..max):" % runs)
        for banner in (False, True):
            med, lo, hi, peak, family = results[banner]
            print("  web banner %-3s  %6.3f s  (%.3f..%.3f)  ratio to the %.1f s goal %.2f   "
                  "peak memory %6.1f MiB (with helper processes %6.1f MiB)"
                  % ("on" if banner else "off", med, lo, hi, GOAL_S, med / GOAL_S, peak / 1024.0, family / 1024.0))
        off, on = results[False], results[True]
        print("  banner on / off: time %.2f, peak memory %.2f, with helper processes %.2f"
              % (on[0] / off[0], on[3] / off[3], on[4] / max(off[4], 1)))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
