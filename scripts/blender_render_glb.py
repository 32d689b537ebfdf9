# Renders a GLB as Blender imports it, for the README's side-by-side of a baked rock:
#   blender -b --factory-startup -P scripts/blender_render_glb.py -- IN.glb OUT.png [WIDTHxHEIGHT]
# Cycles on the CPU, a three-quarter view from above framing the imported objects, a sun and a grey sky.
import sys
import bpy
from mathutils import Vector

args = sys.argv[sys.argv.index("--") + 1:]
source, target = args[0], args[1]
width, height = (int(v) for v in (args[2] if len(args) > 2 else "480x360").split("x"))

bpy.ops.wm.read_factory_settings(use_empty=True)
import numpy  # Debian's numpy lacks the `np.bool` alias that this glTF importer still uses
if not hasattr(numpy, "bool"):
    numpy.bool = bool
bpy.ops.import_scene.gltf(filepath=source)
meshes = [o for o in bpy.context.scene.objects if o.type == "MESH"]
corners = [o.matrix_world @ Vector(c) for o in meshes for c in o.bound_box]
lo = Vector(tuple(min(c[i] for c in corners) for i in range(3)))
hi = Vector(tuple(max(c[i] for c in corners) for i in range(3)))
centre, radius = (lo + hi) / 2, (hi - lo).length / 2

scene = bpy.context.scene
camera = bpy.data.objects.new("Camera", bpy.data.cameras.new("Camera"))
scene.collection.objects.link(camera)
direction = Vector((1.0, -1.2, 0.9)).normalized()
camera.location = centre + direction * radius * 3.2
camera.rotation_euler = (centre - camera.location).to_track_quat("-Z", "Y").to_euler()
camera.data.lens = 50
scene.camera = camera
sun = bpy.data.objects.new("Sun", bpy.data.lights.new("Sun", "SUN"))
sun.data.energy = 3.0
sun.rotation_euler = (0.8, 0.2, 0.6)
scene.collection.objects.link(sun)
world = bpy.data.worlds.new("World")
world.use_nodes = True
world.node_tree.nodes["Background"].inputs[0].default_value = (0.25, 0.26, 0.28, 1.0)
scene.world = world

scene.render.engine = "CYCLES"
scene.cycles.device = "CPU"
scene.cycles.samples = 32
scene.cycles.use_denoising = False
scene.render.resolution_x, scene.render.resolution_y = width, height
scene.render.resolution_percentage = 100
scene.render.filepath = target
bpy.ops.render.render(write_still=True)
