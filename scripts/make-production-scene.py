#!/usr/bin/env python3
"""Writes a production-sized benchmark scene into a folder: a textured terrain of some million
triangles (a height field with normals and UVs), a textured rock mesh placed many times as
instances, four emitting panels of different colours and sizes, a dim constant environment and a
camera looking across the terrain. Everything is generated; nothing is downloaded.

    scripts/make-production-scene.py OUT [--terrain 1000] [--rock 120] [--rocks 40]

--terrain N makes an N x N grid of quads (2 N^2 triangles; 1000 gives 2 million), --rock M a rock
of about 2 M^2 triangles, --rocks the number of its instances. OUT gets production.scn,
production.mtl, production.conf (512 x 512, plain path tracing), geometry/*.obj and two PNG
textures. The same arguments give the same files."""
import argparse
import importlib.util
import math
import random
from pathlib import Path

# The PNG writer of the environment-lit sample's asset script.
_ASSETS = Path(__file__).resolve().parent.parent / "samples" / "envlit" / "make_assets.py"
_SPEC = importlib.util.spec_from_file_location("make_assets", _ASSETS)
_MAKE_ASSETS = importlib.util.module_from_spec(_SPEC)
_SPEC.loader.exec_module(_MAKE_ASSETS)
png = _MAKE_ASSETS.write_png


def height(x, y):
    return (0.6 * math.sin(0.37 * x) * math.cos(0.29 * y) + 0.25 * math.sin(1.3 * x + 0.7 * y) +
            0.08 * math.sin(4.1 * x - 3.3 * y))


def terrain(path, n, size):
    step = size / n
    with path.open("w") as f:
        f.write("# Height-field terrain, %d x %d quads\n" % (n, n))
        for j in range(n + 1):
            y = -size / 2 + j * step
            f.write("".join("v %.4f %.4f %.4f\n" % (-size / 2 + i * step, y, height(-size / 2 + i * step, y))
                            for i in range(n + 1)))
        for j in range(n + 1):
            f.write("".join("vt %.5f %.5f\n" % (8.0 * i / n, 8.0 * j / n) for i in range(n + 1)))
        e = 1e-3
        for j in range(n + 1):
            y = -size / 2 + j * step
            lines = []
            for i in range(n + 1):
                x = -size / 2 + i * step
                dx = (height(x + e, y) - height(x - e, y)) / (2 * e)
                dy = (height(x, y + e) - height(x, y - e)) / (2 * e)
                k = 1.0 / math.sqrt(dx * dx + dy * dy + 1.0)
                lines.append("vn %.5f %.5f %.5f\n" % (-dx * k, -dy * k, k))
            f.write("".join(lines))
        f.write("usemtl 0\n")
        w = n + 1
        for j in range(n):
            lines = []
            for i in range(n):
                a = j * w + i + 1
                b, c, d = a + 1, a + 1 + w, a + w
                lines.append("f %d/%d/%d %d/%d/%d %d/%d/%d\nf %d/%d/%d %d/%d/%d %d/%d/%d\n" %
                             (a, a, a, b, b, b, c, c, c, a, a, a, c, c, c, d, d, d))
            f.write("".join(lines))


def rock(path, m):
    """A lumpy sphere of 2 m^2 triangles with spherical UVs."""
    rows, cols = m, 2 * m
    with path.open("w") as f:
        f.write("# Rock, %d x %d segments\n" % (rows, cols))
        for r in range(rows + 1):
            theta = math.pi * r / rows
            for c in range(cols + 1):
                phi = 2 * math.pi * c / cols
                x, y, z = math.sin(theta) * math.cos(phi), math.sin(theta) * math.sin(phi), math.cos(theta)
                s = 1.0 + 0.12 * math.sin(5 * x + 3 * y) * math.cos(4 * z) + 0.04 * math.sin(17 * x * y + 11 * z)
                f.write("v %.5f %.5f %.5f\nvt %.5f %.5f\nvn %.5f %.5f %.5f\n" %
                        (s * x, s * y, s * z, c / cols, r / rows, x, y, z))
        f.write("usemtl 0\n")
        w = cols + 1
        for r in range(rows):
            for c in range(cols):
                a = r * w + c + 1
                b, cc, d = a + 1, a + 1 + w, a + w
                if r > 0:
                    f.write("f %d/%d/%d %d/%d/%d %d/%d/%d\n" % (a, a, a, d, d, d, b, b, b))
                if r < rows - 1:
                    f.write("f %d/%d/%d %d/%d/%d %d/%d/%d\n" % (b, b, b, d, d, d, cc, cc, cc))


def panel(path):
    with path.open("w") as f:
        f.write("# Unit emitting panel facing -z\nv -0.5 -0.5 0\nv 0.5 -0.5 0\nv 0.5 0.5 0\nv -0.5 0.5 0\n"
                "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 -1\nusemtl 0\nf 1/1/1 4/4/1 3/3/1 2/2/1\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("out")
    parser.add_argument("--terrain", type=int, default=1000)
    parser.add_argument("--rock", type=int, default=120)
    parser.add_argument("--rocks", type=int, default=40)
    args = parser.parse_args()
    out = Path(args.out)
    (out / "geometry").mkdir(parents=True, exist_ok=True)
    size = 40.0
    terrain(out / "geometry" / "terrain.obj", args.terrain, size)
    rock(out / "geometry" / "rock.obj", args.rock)
    panel(out / "geometry" / "panel.obj")

    def ground(x, y):
        v = 0.5 + 0.25 * math.sin(x * 0.21) * math.sin(y * 0.17) + 0.15 * ((x // 32 + y // 32) % 2)
        return (int(255 * v * 0.55), int(255 * v * 0.5), int(255 * v * 0.35))

    def stone(x, y):
        v = 0.45 + 0.2 * math.sin(x * 0.31 + math.sin(y * 0.13) * 3) + 0.1 * ((x * 7 + y * 13) % 5) / 5
        return (int(255 * v * 0.6), int(255 * v * 0.6), int(255 * v * 0.62))

    png(out / "ground.png", 512, 512, ground)
    png(out / "stone.png", 256, 256, stone)

    (out / "production.mtl").write_text("""<mtlLib>
<!-- Materials of the generated production benchmark scene. -->
  <materialDefinition name="ground">
    <material class="native">
      <diffuse><map class="texture"><image>ground.png</image><gamma>2.2</gamma></map></diffuse>
    </material>
  </materialDefinition>
  <materialDefinition name="stone">
    <material class="native">
      <diffuse><map class="texture"><image>stone.png</image><gamma>2.2</gamma></map></diffuse>
      <reflect><color>0.25 0.25 0.25</color><ior>1.6</ior><glossiness>0.6</glossiness></reflect>
    </material>
  </materialDefinition>
""" + "".join("""  <materialDefinition name="lamp%d">
    <material class="native"><emission><color>%s</color></emission></material>
  </materialDefinition>
""" % (i, c) for i, c in enumerate(["40 34 26", "12 20 40", "30 30 30", "50 18 10"])) + "</mtlLib>\n")

    rng = random.Random(7)
    rocks = []
    for i in range(args.rocks):
        x, y = rng.uniform(-16, 16), rng.uniform(-10, 18)
        s = rng.uniform(0.3, 1.1)
        a = rng.uniform(0, 2 * math.pi)
        ca, sa = math.cos(a) * s, math.sin(a) * s
        rocks.append("      <transform name=\"rock %d\">%.4f %.4f 0 %.3f  %.4f %.4f 0 %.3f  0 0 %.4f %.3f</transform>" %
                     (i, ca, -sa, x, sa, ca, y, s * 0.8, height(x, y) + 0.3 * s))
    lamps = []
    for i, (x, y, z, w) in enumerate([(-6, 2, 7, 3), (8, 10, 6, 2), (0, 16, 9, 5), (12, -4, 4, 1)]):
        lamps.append("""  <geometryGroup>
    <object class="file">geometry/panel.obj</object>
    <instance>
      <material class="reference">lamp%d</material>
      <transform name="lamp %d">%g 0 0 %g  0 %g 0 %g  0 0 1 %g</transform>
    </instance>
  </geometryGroup>
""" % (i, i, w, x, w, y, z))
    (out / "production.scn").write_text("""<scene>
  <!-- Generated production benchmark scene: a textured terrain, instanced textured rocks, four
       emitting panels and a dim environment. Z is up. -->
  <confFile>production.conf</confFile>
  <mtlLib>production.mtl</mtlLib>
  <environment>0.05 0.06 0.08</environment>
  <camera class="perspective">
    <origin>0 -19 4.5</origin>
    <target>0 6 0</target>
    <roll>0 0 1</roll>
    <fov>55</fov>
  </camera>
  <geometryGroup>
    <object class="file">geometry/terrain.obj</object>
    <instance>
      <material class="reference">ground</material>
      <transform name="terrain">1 0 0 0  0 1 0 0  0 0 1 0</transform>
    </instance>
  </geometryGroup>
  <geometryGroup>
    <object class="file">geometry/rock.obj</object>
    <instance>
      <material class="reference">stone</material>
""" + "\n".join(rocks) + """
    </instance>
  </geometryGroup>
""" + "".join(lamps) + "</scene>\n")
    (out / "production.conf").write_text("""# Render settings of the generated production scene: 512 x 512, plain path tracing.
int image.width = 512
int image.height = 512
int progressive.passLimit = 64
int progressive.timeLimit = 0
int shading.primarySolver = 0
int shading.secondarySolver = 0
""")


if __name__ == "__main__":
    main()
