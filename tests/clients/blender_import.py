# Imports one mesh file into an empty Blender scene and prints what arrived as one JSON line:
#   blender --background --factory-startup --python blender_import.py -- FILE
# Per mesh object: its name, point and face counts, its world bounding box (Blender's Z-up
# metres), its UV layers, its material names and base colours, whether it has custom split
# normals, and the signed volume of its faces (positive when they face outward). Per material,
# the image textures that feed its base colour and its normal (through a normal map or bump node):
# the file's name, whether its pixels loaded, its size and colour space.
import json
import sys

import bpy

path = sys.argv[sys.argv.index("--") + 1]
ext = path.rsplit(".", 1)[-1].lower()

bpy.ops.wm.read_factory_settings(use_empty=True)
if ext == "obj":
    bpy.ops.wm.obj_import(filepath=path)
elif ext == "fbx":
    bpy.ops.import_scene.fbx(filepath=path)
elif ext == "ply":
    bpy.ops.import_mesh.ply(filepath=path)
elif ext == "stl":
    # Blender's STL reader takes the file as Z up unless told; the file is Y up like the others.
    bpy.ops.import_mesh.stl(filepath=path, axis_forward="-Z", axis_up="Y")
elif ext == "glb":
    # Debian's numpy has dropped the `np.bool` alias that this version of the glTF importer still
    # uses; giving it back (as plain bool, which is what it was) is the whole workaround.
    import numpy

    if not hasattr(numpy, "bool"):
        numpy.bool = bool
    bpy.ops.import_scene.gltf(filepath=path)
else:
    raise SystemExit("unknown extension " + ext)


def linked_image(socket, depth=0):
    """The image texture that feeds `socket`, through nodes such as a normal map; None."""
    if depth > 4 or not socket.is_linked:
        return None
    node = socket.links[0].from_node
    if node.type == "TEX_IMAGE":
        return node.image
    for upstream in node.inputs:
        image = linked_image(upstream, depth + 1)
        if image is not None:
            return image
    return None


def describe_image(image):
    if image is None:
        return None
    loaded = False
    try:
        loaded = len(image.pixels) > 0  # reading the pixels loads the file (or the packed bytes)
    except RuntimeError:
        pass
    return {
        "name": bpy.path.basename(image.filepath) or image.name,
        "loaded": loaded and bool(image.has_data),
        "size": list(image.size),
        "colour_space": image.colorspace_settings.name,
    }


objects = []
for obj in bpy.context.scene.objects:
    if obj.type != "MESH":
        continue
    mesh = obj.data
    world = obj.matrix_world
    points = [world @ v.co for v in mesh.vertices]
    lo = [min(p[i] for p in points) for i in range(3)] if points else [0, 0, 0]
    hi = [max(p[i] for p in points) for i in range(3)] if points else [0, 0, 0]
    volume = 0.0
    for poly in mesh.polygons:
        vs = [points[i] for i in poly.vertices]
        for k in range(1, len(vs) - 1):
            volume += vs[0].dot(vs[k].cross(vs[k + 1])) / 6.0
    materials = []
    for slot in obj.material_slots:
        m = slot.material
        if m is None:
            continue
        colour = list(m.diffuse_color)[:3]
        textures = {"base_colour": None, "normal": None}
        if m.use_nodes and m.node_tree is not None:
            for node in m.node_tree.nodes:
                if node.type == "BSDF_PRINCIPLED":
                    colour = list(node.inputs["Base Color"].default_value)[:3]
                    textures["base_colour"] = describe_image(linked_image(node.inputs["Base Color"]))
                    textures["normal"] = describe_image(linked_image(node.inputs["Normal"]))
        materials.append({"name": m.name, "colour": colour, "textures": textures})
    uv_range = None
    if mesh.uv_layers:
        us = [d.uv[0] for d in mesh.uv_layers[0].data]
        vs = [d.uv[1] for d in mesh.uv_layers[0].data]
        uv_range = [min(us), min(vs), max(us), max(vs)]
    objects.append({
        "name": obj.name,
        "points": len(mesh.vertices),
        "faces": len(mesh.polygons),
        "min": list(lo),
        "max": list(hi),
        "centre": [(lo[i] + hi[i]) / 2 for i in range(3)],
        "uv_layers": len(mesh.uv_layers),
        "uv_range": uv_range,
        "materials": materials,
        "custom_normals": bool(mesh.has_custom_normals),
        "volume": volume,
    })
print("KORVELIN-IMPORT " + json.dumps({"objects": objects}))
