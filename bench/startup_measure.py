#!/usr/bin/env python3
"""Start-up of the application against a bare Qt Widgets window, on an X display (Xvfb
with a window manager): the time until the window is mapped and the resident memory once
the login screen has settled. Runs alternate; medians of N runs.

    bench/startup_measure.py BUILD_DIR [--runs 5] [--settle 3]

Needs DISPLAY, xwininfo, and a Release build with OvrinPradelso and bench/bare_window.
"""
import argparse, os, statistics, subprocess, tempfile, time

TITLE = "Ovrin Pradelso - v0.1.11+117"


def mapped(title):
    out = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
    for line in out.splitlines():
        if '"%s"' % title in line:
            wid = line.split()[0]
            info = subprocess.run(["xwininfo", "-id", wid], capture_output=True, text=True).stdout
            if "IsViewable" in info:
                return True
    return False


def rss_kb(pid):
    total = 0
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                total += int(line.split()[1])
    # Helper processes (the web engine's) count too.
    for child in subprocess.run(["pgrep", "-P", str(pid)], capture_output=True, text=True).stdout.split():
        try:
            with open("/proc/%s/status" % child) as status:
                for line in status:
                    if line.startswith("VmRSS:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def run(command, env, settle):
    start = time.monotonic()
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        while not mapped(TITLE):
            if process.poll() is not None:
                raise RuntimeError("%s ended early" % command[0])
            if time.monotonic() - start > 30:
                raise RuntimeError("%s never mapped" % command[0])
            time.sleep(0.01)
        map_time = time.monotonic() - start
        time.sleep(settle)
        memory = rss_kb(process.pid) / 1024.0
    finally:
        process.terminate()
        process.wait(10)
    return map_time, memory


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--settle", type=float, default=3.0)
    args = parser.parse_args()
    app = os.path.join(args.build, "bin", "OvrinPradelso")
    bare = os.path.join(args.build, "bench", "bare_window")
    results = {"app": [], "bare": []}
    with tempfile.TemporaryDirectory() as home:
        env = dict(os.environ, OVRIN_PRADELSO_DATA_DIR=os.path.join(home, "dados"),
                   XDG_CONFIG_HOME=os.path.join(home, "config"),
                   OVRIN_PRADELSO_SERVER_URL="http://127.0.0.1:9")
        for _ in range(args.runs):
            results["bare"].append(run([bare], env, args.settle))
            results["app"].append(run([app], env, args.settle))
    for name in ("bare", "app"):
        maps = [m for m, _ in results[name]]
        mems = [r for _, r in results[name]]
        print("%-5s map %.3f s (runs %s)  RSS %.1f MB (runs %s)" % (
            name, statistics.median(maps), ", ".join("%.3f" % m for m in maps),
            statistics.median(mems), ", ".join("%.0f" % r for r in mems)))
    ratio = statistics.median([m for m, _ in results["app"]]) / statistics.median([m for m, _ in results["bare"]])
    print("map time ratio app/bare: %.2f" % ratio)


if __name__ == "__main__":
    main()
