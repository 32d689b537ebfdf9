#!/usr/bin/env python3
# The cost of reading meshes in a process of their own, side by side: `korvelin describe` of a
# scene that imports one mesh file (a level-4 rock of 225,280 faces written as OBJ and as GLB by
# the build under test), run by each build in turn, pinned to one core, the order turned around
# each round so that the shared machine's drifting load falls on both sides alike.
#
# Printed: per format the median wall time of each build over the rounds, and the median and range
# of the per-round ratio "candidate / baseline" (the candidate's time divided by the baseline's).
#
# Usage: compare.py --baseline DIR --candidate DIR [--rounds N] [--runs N] [--cpu C]
#   DIR: a build folder with bin/korvelin and plugins/ (for example build/release)
import argparse
import os
import statistics
import subprocess
import tempfile
import time


def korvelin(build, cpu, args, cwd):
    cmd = ["taskset", "-c", str(cpu), os.path.join(build, "bin", "korvelin"), "-q", "--plugins",
           os.path.join(build, "plugins")] + args
    start = time.perf_counter()
    subprocess.run(cmd, cwd=cwd, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--baseline", required=True)
    p.add_argument("--candidate", required=True)
    p.add_argument("--rounds", type=int, default=7)
    p.add_argument("--runs", type=int, default=3, help="runs per side per round; the median counts")
    p.add_argument("--cpu", type=int, default=4)
    a = p.parse_args()
    a.baseline, a.candidate = os.path.abspath(a.baseline), os.path.abspath(a.candidate)
    with tempfile.TemporaryDirectory(prefix="korvelin-import-bench-") as d:
        rock = ('{"version": 1, "objects": [{"type": "Korvelin Maker", "parameters": {"Subdivisions": 4}, '
                '"children": [{"type": "Cube", "parameters": {"Segments X": 20, "Segments Y": 20}}]}]}')
        with open(os.path.join(d, "rock.json"), "w") as f:
            f.write(rock)
        for ext in ("obj", "glb"):
            korvelin(a.candidate, a.cpu, ["build", "rock.json", "-o", "rock." + ext], d)
            with open(os.path.join(d, ext + ".json"), "w") as f:
                f.write('{"version": 1, "objects": [{"type": "Polygon", "file": "rock.%s"}]}' % ext)
        sides = {"baseline": a.baseline, "candidate": a.candidate}
        for ext in ("obj", "glb"):
            times = {k: [] for k in sides}
            ratios = []
            for r in range(a.rounds):
                order = list(sides) if r % 2 == 0 else list(reversed(list(sides)))
                this = {}
                for k in order:
                    this[k] = statistics.median(
                        korvelin(sides[k], a.cpu, ["describe", ext + ".json"], d) for _ in range(a.runs))
                    times[k].append(this[k])
                ratios.append(this["candidate"] / this["baseline"])
            print("%s: baseline median %.3f s, candidate median %.3f s; candidate / baseline median %.3f "
                  "(range %.3f .. %.3f over %d rounds)" % (
                      ext.upper(), statistics.median(times["baseline"]), statistics.median(times["candidate"]),
                      statistics.median(ratios), min(ratios), max(ratios), a.rounds))


if __name__ == "__main__":
    main()
