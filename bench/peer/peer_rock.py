# The same rock in a peer 3D program, run headless by compare.sh: a cube subdivided seven times
# (Catmull-Clark, 98,306 points), three displacement layers along the normals driven by a fractal
# procedural texture, and one relaxation pass; a UV map with --uvs, else none. Prints one JSON line with the median evaluation time.
#
# Usage: <peer> -b -noaudio -t THREADS --python-exit-code 1 --python peer_rock.py -- [--repetitions N] [--uvs]
import json
import statistics
import sys
import time

import bpy  # provided by the peer program


def arguments():
    argv = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
    repetitions = 7
    if "--repetitions" in argv:
        repetitions = int(argv[argv.index("--repetitions") + 1])
    return repetitions, "--uvs" in argv


def make_rock(uvs):
    bpy.ops.wm.read_factory_settings(use_empty=True)
    # A UV map exactly when asked: the work is equal when both sides carry one or neither does.
    bpy.ops.mesh.primitive_cube_add(size=200.0, calc_uvs=uvs)
    rock = bpy.context.active_object
    subdivision = rock.modifiers.new("subdivision", "SUBSURF")
    subdivision.subdivision_type = "CATMULL_CLARK"
    subdivision.levels = 7
    subdivision.render_levels = 7
    subdivision.quality = 1
    for i in range(3):
        texture = bpy.data.textures.new("layer%d" % i, type="CLOUDS")
        texture.noise_basis = "IMPROVED_PERLIN"
        texture.noise_type = "SOFT_NOISE"
        texture.noise_depth = 4  # five octaves
        texture.noise_scale = 0.5 / (i + 1)
        displace = rock.modifiers.new("displace%d" % i, "DISPLACE")
        displace.texture = texture
        displace.texture_coords = "LOCAL"
        displace.direction = "NORMAL"
        displace.strength = 50.0
        displace.mid_level = 0.0
    relax = rock.modifiers.new("relax", "SMOOTH")
    relax.iterations = 1
    relax.factor = 1.0
    return rock


def main():
    repetitions, uvs = arguments()
    rock = make_rock(uvs)
    if len(rock.data.uv_layers) != (1 if uvs else 0):
        raise SystemExit("the peer's cube has %d UV maps, not %d" % (len(rock.data.uv_layers), 1 if uvs else 0))
    depsgraph = bpy.context.evaluated_depsgraph_get()
    times = []
    points = 0
    for r in range(repetitions + 1):
        # Touch the first layer so that the whole stack is evaluated again.
        rock.modifiers["displace0"].strength = 50.0 + 1e-9 * r
        start = time.perf_counter()
        depsgraph.update()
        evaluated = rock.evaluated_get(depsgraph)
        mesh = evaluated.to_mesh()
        elapsed = time.perf_counter() - start
        points = len(mesh.vertices)
        evaluated.to_mesh_clear()
        if r > 0:  # the first evaluation warms caches up
            times.append(elapsed)
    print(json.dumps({"points": points, "median_ms": statistics.median(times) * 1000.0,
                      "repetitions": repetitions}))


main()
