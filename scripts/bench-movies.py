#!/usr/bin/env python3
"""Writes the benchmark's own movies into a folder:

  gradient.swf  one still frame: a stage-filling focal radial gradient
  cartoon.swf   40 characters (nested clips, morph shapes, gradients, alpha, strokes) under a
                moving camera
  ui.swf        buttons, edit text fields and a masked list that scrolls, a small spinner

Uncompressed SWF 8 movies, 550 x 400 pixels. Standard library only.

    scripts/bench-movies.py OUT_DIR
"""
import math
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from swfwriter import Bits, rect, sbits, tag  # noqa: E402

TWIPS = 20
WIDTH, HEIGHT = 550, 400


def ubits(value):
    return max(1, int(value).bit_length())


def fixed_bits(*values):
    return sbits(*[int(round(v * 65536)) for v in values])


def matrix(tx=0.0, ty=0.0, scale=1.0, angle=0.0, sx=None, sy=None):
    """A full MATRIX record; translation in pixels."""
    sx = scale if sx is None else sx
    sy = scale if sy is None else sy
    a, d = sx * math.cos(angle), sy * math.cos(angle)
    b, c = sx * math.sin(angle), -sy * math.sin(angle)
    out = Bits()
    out.ub(1, 1)
    n = fixed_bits(a, d)
    out.ub(n, 5)
    out.sb(int(round(a * 65536)), n)
    out.sb(int(round(d * 65536)), n)
    if b or c:
        out.ub(1, 1)
        n = fixed_bits(b, c)
        out.ub(n, 5)
        out.sb(int(round(b * 65536)), n)
        out.sb(int(round(c * 65536)), n)
    else:
        out.ub(0, 1)
    x, y = int(round(tx * TWIPS)), int(round(ty * TWIPS))
    n = sbits(x, y)
    out.ub(n, 5)
    out.sb(x, n)
    out.sb(y, n)
    return out.flush()


def cxform(mul=(256, 256, 256, 256), add=(0, 0, 0, 0)):
    out = Bits()
    out.ub(1, 1)
    out.ub(1, 1)
    n = sbits(*mul, *add)
    out.ub(n, 4)
    for v in (*mul, *add):
        out.sb(v, n)
    return out.flush()


def rgba(c):
    return bytes(c if len(c) == 4 else (*c, 255))


def solid(c):
    return bytes([0x00]) + rgba(c)


def gradient_fill(kind, mtx, stops, focal=None, spread=0):
    """kind: 0x10 linear, 0x12 radial, 0x13 focal radial; stops: (ratio, colour)."""
    out = bytes([kind]) + mtx + bytes([(spread << 6) | len(stops)])
    for ratio, c in stops:
        out += bytes([ratio]) + rgba(c)
    if kind == 0x13:
        out += struct.pack('<h', int(round(focal * 256)))
    return out


def gradient_box(x0, y0, x1, y1, angle=0.0):
    """The matrix that maps the gradient square onto a box (pixels)."""
    return matrix((x0 + x1) / 2, (y0 + y1) / 2, sx=(x1 - x0) * TWIPS / 32768.0,
                  sy=(y1 - y0) * TWIPS / 32768.0, angle=angle)


def line_style(width_px, c):
    # LINESTYLE2: round caps and joins, no fill.
    return struct.pack('<H', int(width_px * TWIPS)) + bytes([0, 0]) + rgba(c)


def counted(items):
    return bytes([len(items)]) + b''.join(items)


def edges(b, paths, fill_bits, line_bits):
    """paths: (fill1, line, [('M', x, y) / ('L', x, y) / ('Q', cx, cy, x, y)]) in pixels."""
    x = y = 0
    for fill1, line, segs in paths:
        for seg in segs:
            pts = [int(round(v * TWIPS)) for v in seg[1:]]
            if seg[0] == 'M':
                b.ub(0, 1)
                b.ub(0, 1)
                b.ub(1 if line_bits else 0, 1)
                b.ub(1 if fill_bits else 0, 1)
                b.ub(1 if fill_bits else 0, 1)
                b.ub(1, 1)
                n = sbits(*pts)
                b.ub(n, 5)
                b.sb(pts[0], n)
                b.sb(pts[1], n)
                if fill_bits:
                    b.ub(0, fill_bits)
                    b.ub(fill1, fill_bits)
                if line_bits:
                    b.ub(line, line_bits)
                x, y = pts
            elif seg[0] == 'L':
                dx, dy = pts[0] - x, pts[1] - y
                n = max(sbits(dx, dy), 2)
                b.ub(1, 1)
                b.ub(1, 1)
                b.ub(n - 2, 4)
                b.ub(1, 1)
                b.sb(dx, n)
                b.sb(dy, n)
                x, y = pts
            else:
                d = (pts[0] - x, pts[1] - y, pts[2] - pts[0], pts[3] - pts[1])
                n = max(sbits(*d), 2)
                b.ub(1, 1)
                b.ub(0, 1)
                b.ub(n - 2, 4)
                for v in d:
                    b.sb(v, n)
                x, y = pts[2], pts[3]
    b.ub(0, 6)


def bounds_of(paths, margin=0):
    xs, ys = [], []
    for _, _, segs in paths:
        for seg in segs:
            xs += seg[1::2]
            ys += seg[2::2]
    return [int(round(v * TWIPS)) for v in
            (min(xs) - margin, max(xs) + margin, min(ys) - margin, max(ys) + margin)]


def define_shape(shape_id, fills, lines, paths):
    """DefineShape4 with the given fill styles, LINESTYLE2 records and paths."""
    bounds = bounds_of(paths, 10)
    body = struct.pack('<H', shape_id) + rect(*bounds) + rect(*bounds) + bytes([0])
    body += counted(fills) + counted(lines)
    fill_bits = ubits(len(fills)) if fills else 0
    line_bits = ubits(len(lines)) if lines else 0
    b = Bits()
    b.ub(fill_bits, 4)
    b.ub(line_bits, 4)
    edges(b, paths, fill_bits, line_bits)
    return tag(83, body + b.flush())


def define_morph(shape_id, start, end, fill_pair, line_pair):
    """DefineMorphShape of one closed path in both states (same segment kinds)."""
    sb, eb = bounds_of([(1, 1, start)], 10), bounds_of([(1, 1, end)], 10)
    (kind, m0, m1, stops) = fill_pair
    styles = bytes([1, kind]) + m0 + m1 + bytes([len(stops)])
    for r0, c0, r1, c1 in stops:
        styles += bytes([r0]) + rgba(c0) + bytes([r1]) + rgba(c1)
    (w0, c0, w1, c1) = line_pair
    styles += bytes([1]) + struct.pack('<HH', int(w0 * TWIPS), int(w1 * TWIPS)) + rgba(c0) + rgba(c1)
    b = Bits()
    b.ub(1, 4)
    b.ub(1, 4)
    edges(b, [(1, 1, start)], 1, 1)
    start_edges = b.flush()
    b = Bits()
    b.ub(0, 4)
    b.ub(0, 4)
    edges(b, [(0, 0, end)], 0, 0)
    end_edges = b.flush()
    head = struct.pack('<H', shape_id) + rect(*sb) + rect(*eb)
    offset = len(styles) + len(start_edges)
    return tag(46, head + struct.pack('<I', offset) + styles + start_edges + end_edges)


def place(depth, char_id=None, mtx=None, cx=None, ratio=None, clip_depth=None, name=None,
          move=False):
    flags = 0
    body = b''
    if move:
        flags |= 0x01
    if char_id is not None:
        flags |= 0x02
        body += struct.pack('<H', char_id)
    if mtx is not None:
        flags |= 0x04
        body += mtx
    if cx is not None:
        flags |= 0x08
        body += cx
    if ratio is not None:
        flags |= 0x10
        body += struct.pack('<H', ratio)
    if name is not None:
        flags |= 0x20
        body += name.encode() + b'\0'
    if clip_depth is not None:
        flags |= 0x40
        body += struct.pack('<H', clip_depth)
    return tag(26, bytes([flags]) + struct.pack('<H', depth) + body)


def define_sprite(sprite_id, frames):
    """frames: lists of control tags, one list per frame."""
    body = struct.pack('<HH', sprite_id, len(frames))
    for f in frames:
        body += b''.join(f) + tag(1)
    return tag(39, body + tag(0))


def swf(tags, frames, rate):
    body = rect(0, WIDTH * TWIPS, 0, HEIGHT * TWIPS) + struct.pack('<HH', int(rate * 256), frames)
    body += b''.join(tags) + tag(0)
    return b'FWS' + bytes([8]) + struct.pack('<I', len(body) + 8) + body


def box(x0, y0, x1, y1):
    return [('M', x0, y0), ('L', x1, y0), ('L', x1, y1), ('L', x0, y1), ('L', x0, y0)]


def round_box(x0, y0, x1, y1, r):
    return [('M', x0 + r, y0), ('L', x1 - r, y0), ('Q', x1, y0, x1, y0 + r), ('L', x1, y1 - r),
            ('Q', x1, y1, x1 - r, y1), ('L', x0 + r, y1), ('Q', x0, y1, x0, y1 - r),
            ('L', x0, y0 + r), ('Q', x0, y0, x0 + r, y0)]


def ellipse(cx, cy, rx, ry, n=8):
    pts = [('M', cx + rx, cy)]
    for i in range(1, n + 1):
        a0, a1 = 2 * math.pi * (i - 0.5) / n, 2 * math.pi * i / n
        k = 1 / math.cos(math.pi / n)
        pts.append(('Q', cx + rx * k * math.cos(a0), cy + ry * k * math.sin(a0),
                    cx + rx * math.cos(a1), cy + ry * math.sin(a1)))
    return pts


def background(c):
    return tag(9, bytes(c))


# ---- The movies ------------------------------------------------------------------------------

def gradient_movie():
    fill = gradient_fill(0x13, gradient_box(-40, -60, WIDTH + 40, HEIGHT + 60),
                         [(0, (255, 250, 220)), (90, (240, 140, 40)), (180, (120, 20, 90)),
                          (255, (10, 10, 40))], focal=0.6)
    tags = [background((0, 0, 0)), define_shape(1, [fill], [], [(1, 0, box(0, 0, WIDTH, HEIGHT))]),
            place(1, 1, matrix()), tag(1)]
    return swf(tags, 1, 24)


def cartoon_movie():
    tags = [background((140, 200, 240))]
    # Ground and sky: two big gradient shapes in the camera.
    tags.append(define_shape(1, [gradient_fill(0x10, gradient_box(0, -200, 10, 600, math.pi / 2),
                                               [(0, (90, 170, 60)), (255, (30, 90, 30))])], [],
                             [(1, 0, box(-300, 250, 1400, 700))]))
    tags.append(define_shape(2, [gradient_fill(0x12, gradient_box(300, -300, 900, 300),
                                               [(0, (255, 255, 200)), (60, (255, 230, 120, 200)),
                                                (255, (255, 200, 80, 0))])], [],
                             [(1, 0, ellipse(600, 0, 300, 300))]))
    # Body: gradient ellipse with an outline.
    tags.append(define_shape(3, [gradient_fill(0x12, gradient_box(-30, -40, 30, 40),
                                               [(0, (255, 210, 120)), (255, (200, 90, 30))])],
                             [line_style(2, (60, 30, 10))], [(1, 1, ellipse(0, 0, 24, 32))]))
    # Eye: white with a pupil, half transparent shine.
    tags.append(define_shape(4, [solid((255, 255, 255)), solid((20, 20, 20)),
                                 solid((255, 255, 255, 140))], [line_style(1, (0, 0, 0))],
                             [(1, 1, ellipse(0, 0, 6, 7)), (2, 0, ellipse(1, 1, 3, 3, 6)),
                              (3, 0, ellipse(-2, -3, 1.5, 1.5, 4))]))
    # Arm: a stroked curve and a hand.
    tags.append(define_shape(5, [solid((230, 150, 80))], [line_style(4, (120, 60, 20))],
                             [(0, 1, [('M', 0, 0), ('Q', 12, -6, 22, 4)]),
                              (1, 0, ellipse(24, 5, 5, 5, 6))]))
    # Mouth: a morph from a line to an open mouth.
    tags.append(define_morph(6, [('M', -10, 0), ('Q', 0, 4, 10, 0), ('Q', 0, 6, -10, 0)],
                             [('M', -12, -2), ('Q', 0, 14, 12, -2), ('Q', 0, 2, -12, -2)],
                             (0x10, gradient_box(-12, -4, 12, 14), gradient_box(-12, -4, 12, 14),
                              [(0, (200, 40, 40), 0, (120, 0, 0)),
                               (255, (120, 0, 0), 255, (255, 120, 120))]),
                             (1, (80, 0, 0), 2, (40, 0, 0))))
    # Arm clip: swings on its own 12-frame loop.
    tags.append(define_sprite(7, [[place(1, 5, matrix(angle=math.sin(i / 12 * 2 * math.pi) * 0.9),
                                         move=i > 0) if i else
                                   place(1, 5, matrix(angle=0))] for i in range(12)]))
    # Character: body, eyes, mouth morph, two arms; it bobs on a 24-frame loop.
    frames = []
    for i in range(24):
        t = i / 24 * 2 * math.pi
        f = []
        if i == 0:
            f += [place(1, 7, matrix(-20, 0, angle=math.pi), name='left'),
                  place(2, 7, matrix(20, 0), name='right'),
                  place(3, 3, matrix()),
                  place(4, 4, matrix(-9, -12)), place(5, 4, matrix(9, -12))]
        f.append(place(3, mtx=matrix(0, math.sin(t) * 4, sx=1 + 0.05 * math.cos(t),
                                     sy=1 - 0.05 * math.cos(t)), move=True))
        f.append(place(6, 6, matrix(0, 12), ratio=int((math.sin(t) + 1) / 2 * 65535),
                       move=i > 0) if i else place(6, 6, matrix(0, 12), ratio=0))
        frames.append(f)
    tags.append(define_sprite(8, frames))
    # Camera: the ground, the sun and 40 characters at their places.
    cam = [place(1, 2, matrix()), place(2, 1, matrix())]
    for k in range(40):
        x, y = 40 + (k % 10) * 95, 120 + (k // 10) * 110
        alpha = 256 if k % 3 else 170
        cam.append(place(10 + k, 8, matrix(x, y, scale=0.8 + (k % 5) * 0.12, angle=(k % 7 - 3) * 0.08),
                         cx=cxform((256, 256, 256, alpha), (k % 4 * 10, 0, 0, 0))))
    tags.append(define_sprite(9, [cam]))
    tags.append(place(1, 9, matrix()))
    frames = 96
    for i in range(frames):
        t = i / frames * 2 * math.pi
        if i:
            tags.append(place(1, mtx=matrix(-200 + 150 * math.cos(t), -40 + 30 * math.sin(t),
                                             scale=0.95 + 0.1 * math.sin(t)), move=True))
        tags.append(tag(1))
    return swf(tags, frames, 24)


def ui_movie():
    tags = [background((235, 235, 240))]
    face = lambda top, bottom: gradient_fill(0x10, gradient_box(0, 0, 120, 32, math.pi / 2),
                                             [(0, top), (255, bottom)])
    border = [line_style(1, (90, 90, 110))]
    states = [((250, 250, 255), (200, 205, 220)), ((255, 255, 255), (170, 200, 250)),
              ((170, 190, 230), (220, 230, 255))]
    for k, (top, bottom) in enumerate(states):
        tags.append(define_shape(1 + k, [face(top, bottom)], border,
                                 [(1, 1, round_box(0, 0, 120, 32, 6))]))
    # Buttons: up, over, down and hit states.
    rec = b''
    for flags, cid in ((0x01, 1), (0x02, 2), (0x04, 3), (0x08, 1)):
        rec += bytes([flags]) + struct.pack('<HH', cid, 1) + matrix() + cxform()
    tags.append(tag(34, struct.pack('<HBH', 10, 0, 0) + rec + bytes([0])))
    # Edit text fields with borders (device font).
    texts = ['Name: Ada Lovelace', 'Search the archive', 'Volume 80%', 'Ready.']
    for k, text in enumerate(texts):
        body = struct.pack('<H', 20 + k) + rect(0, 200 * TWIPS, 0, 24 * TWIPS)
        body += bytes([0x80 | 0x04, 0x08])  # has text, has colour; border
        body += rgba((20, 20, 40)) + b'\0' + text.encode() + b'\0'
        tags.append(tag(37, body))
    # List rows: alternating shades with a solid marker.
    tags.append(define_shape(30, [solid((255, 255, 255)), solid((80, 130, 220))],
                             [line_style(1, (210, 210, 220))],
                             [(1, 1, box(0, 0, 240, 24)), (2, 0, ellipse(12, 12, 5, 5, 6))]))
    tags.append(define_shape(31, [solid((200, 0, 0))], [], [(1, 0, box(0, 0, 250, 230))]))
    tags.append(define_sprite(32, [[place(1 + k, 30, matrix(0, k * 26)) for k in range(30)]]))
    # Spinner: a ring of dots turning.
    tags.append(define_shape(33, [solid((60, 60, 80, 255 - 20 * k)) for k in range(8)], [],
                             [(k + 1, 0, ellipse(14 * math.cos(k * math.pi / 4),
                                                 14 * math.sin(k * math.pi / 4), 3, 3, 6))
                              for k in range(8)]))
    tags.append(define_shape(34, [solid((250, 250, 252))], [line_style(1, (160, 160, 180))],
                             [(1, 1, round_box(0, 0, 530, 380, 8))]))
    tags += [place(1, 34, matrix(10, 10))]
    for k in range(8):
        tags.append(place(10 + k, 10, matrix(30 + (k % 2) * 140, 40 + (k // 2) * 44)))
    for k in range(4):
        tags.append(place(30 + k, 20 + k, matrix(30, 230 + k * 34)))
    tags.append(place(50, 31, matrix(280, 40), clip_depth=51))
    tags.append(place(51, 32, matrix(285, 40)))
    tags.append(place(60, 33, matrix(500, 360)))
    frames = 60
    for i in range(frames):
        if i:
            tags.append(place(51, mtx=matrix(285, 40 - i * 4), move=True))
            tags.append(place(60, mtx=matrix(500, 360, angle=i * math.pi / 8), move=True))
        tags.append(tag(1))
    return swf(tags, frames, 30)


def main():
    if len(sys.argv) != 2 or sys.argv[1].startswith('-'):
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, make in (('gradient', gradient_movie), ('cartoon', cartoon_movie), ('ui', ui_movie)):
        with open(os.path.join(out, name + '.swf'), 'wb') as f:
            f.write(make())


if __name__ == '__main__':
    main()
