#!/usr/bin/env python3
# The peer comparison, round by round: in every round the level-7 rock is built by each of our
# builds (rock_bench's BM_PeerRock, pinned to one core) and by the peer program on one thread
# (pinned to the same core) and on 16 threads (on every core), in an order that turns around each
# round, so that the shared machine's drifting load falls on every side alike. Each run is warm:
# its first build or evaluation is not counted. Both sides do the same work: a cube of size 200,
# seven Catmull-Clark levels, three fractal layers of five octaves along the normals, one
# relaxation pass, and a UV map on both sides or on neither (the peer's follows our cube's).
#
# Printed: the median time of each side per round, then each ratio's median and range over the
# rounds, every ratio naming what it is divided by. With --json the same as one JSON object.
#
# Usage: compare.py [--build DIR]... [--rounds N] [--cpu C] [--peer PATH] [--json]
#   --build DIR  a build folder with bench/rock/rock_bench (repeat to compare builds; the first is
#                "ours", the others are named by their folder); default build/release
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def ours(build, cpu):
    bench = os.path.join(build, "bench", "rock", "rock_bench")
    out = subprocess.run(["taskset", "-c", str(cpu), bench, "--benchmark_filter=^BM_PeerRock",
                          "--benchmark_min_time=0.6", "--benchmark_format=json"],
                         check=True, capture_output=True, text=True).stdout
    for b in json.loads(out)["benchmarks"]:
        if b.get("error_occurred"):
            sys.exit("ours: %s" % b.get("error_message"))
        unit = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
        return {"ms": b["real_time"] * unit, "points": int(b["points"]), "uvs": bool(b.get("uvw", 0)),
                "floor_ms": b.get("floor_ms"), "over_floor": b.get("build_over_floor")}
    sys.exit("ours: no BM_PeerRock in %s" % bench)


def peer(program, cpus, threads, repetitions, uvs):
    out = subprocess.run(["taskset", "-c", cpus, program, "-b", "-noaudio", "-t", str(threads),
                          "--python-exit-code", "1", "--python", os.path.join(HERE, "peer_rock.py"),
                          "--", "--repetitions", str(repetitions)] + (["--uvs"] if uvs else []),
                         check=True, capture_output=True, text=True).stdout
    lines = [l for l in out.splitlines() if l.startswith("{")]
    if not lines:
        sys.exit("peer: printed no result")
    r = json.loads(lines[-1])
    return {"ms": r["median_ms"], "points": r["points"]}


def spread(values):
    return {"median": statistics.median(values), "min": min(values), "max": max(values)}


def main():
    a = argparse.ArgumentParser()
    a.add_argument("--build", action="append")
    a.add_argument("--rounds", type=int, default=5)
    a.add_argument("--cpu", type=int, default=os.cpu_count() - 1)
    a.add_argument("--peer", default=shutil.which("blender"))
    a.add_argument("--repetitions", type=int, default=7)
    a.add_argument("--json", action="store_true")
    args = a.parse_args()
    builds = [os.path.abspath(b) for b in (args.build or [os.path.join(ROOT, "build", "release")])]
    if not args.peer:
        print("peer: not installed (apt-get install blender); nothing to compare")
        return 0
    every = "0-%d" % (os.cpu_count() - 1)
    names = ["ours"] + [os.path.relpath(b, ROOT) for b in builds[1:]]
    sides = [(n, lambda b=b: ours(b, args.cpu)) for n, b in zip(names, builds)]
    # The peer carries a UV map exactly when our first build's cube does.
    uvs = ours(builds[0], args.cpu)["uvs"]
    if any(ours(b, args.cpu)["uvs"] != uvs for b in builds[1:]):
        sys.exit("the builds differ in UVs: compare them against the peer one at a time")
    sides.append(("peer_1", lambda: peer(args.peer, str(args.cpu), 1, args.repetitions, uvs)))
    sides.append(("peer_16", lambda: peer(args.peer, every, 16, args.repetitions, uvs)))
    rounds = []
    for r in range(args.rounds):
        order = sides if r % 2 == 0 else list(reversed(sides))
        got = {name: run() for name, run in order}
        rounds.append(got)
        if not args.json:
            print("round %d: " % (r + 1) + "  ".join("%s %.1f ms" % (n, got[n]["ms"]) for n, _ in sides),
                  flush=True)
    points = {n: rounds[0][n]["points"] for n, _ in sides}
    if len(set(points.values())) != 1:
        sys.exit("the sides built different meshes: %s" % points)
    ratios = {}
    for n in names:
        ratios["peer_1 / %s" % n] = spread([g["peer_1"]["ms"] / g[n]["ms"] for g in rounds])
        ratios["peer_16 / %s" % n] = spread([g["peer_16"]["ms"] / g[n]["ms"] for g in rounds])
        if rounds[0][n]["over_floor"] is not None:
            ratios["%s / floor" % n] = spread([g[n]["over_floor"] for g in rounds])
    for n in names[1:]:
        ratios["ours / %s" % n] = spread([g["ours"]["ms"] / g[n]["ms"] for g in rounds])
    times = {n: spread([g[n]["ms"] for g in rounds]) for n, _ in sides}
    result = {"points": points["ours"], "uvs": uvs, "rounds": args.rounds, "cpu": args.cpu, "times_ms": times,
              "ratios": ratios}
    if args.json:
        print(json.dumps(result, indent=1))
        return 0
    print("level-7 cube (%d points), 3 fractal layers of 5 octaves, 1 relaxation pass, %s; "
          "%d rounds, pinned to cpu %d (peer_16 on cpus %s)" % (points["ours"], "UVs on both sides" if uvs else
                                                               "no UVs", args.rounds, args.cpu, every))
    for n, s in times.items():
        print("  %-28s %8.1f ms  (%.1f .. %.1f)" % (n, s["median"], s["min"], s["max"]))
    for n, s in ratios.items():
        print("  %-28s %8.2f     (%.2f .. %.2f)" % (n, s["median"], s["min"], s["max"]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
