#!/usr/bin/env python3
"""Writes the player's idle movie: the word "Zentrope" drawn with straight and curved strokes
on a gradient banner, and a small play mark gliding beneath it. An uncompressed SWF 6 movie,
550 x 400 pixels, 12 frames per second. Standard library only.

    scripts/make-logo-swf.py resources/logo.swf
"""
import struct
import sys

TWIPS = 20
WIDTH, HEIGHT = 550, 400
FRAME_RATE = 12
FRAMES = 24


from swfwriter import Bits, matrix, rect, sbits, tag


def shape_records(b, paths, fill_bits, line_bits, fill1, line):
    """paths: lists of ('M', x, y) / ('L', x, y) / ('Q', cx, cy, x, y) in twips."""
    first = True
    x = y = 0
    for path in paths:
        for seg in path:
            if seg[0] == 'M':
                # Style change: move, and on the first one also pick the styles.
                b.ub(0, 1)
                b.ub(0, 1)  # new styles
                b.ub(1 if first and line_bits else 0, 1)
                b.ub(1 if first and fill_bits else 0, 1)
                b.ub(0, 1)  # fill style 0
                b.ub(1, 1)  # move to
                mx, my = seg[1], seg[2]
                n = sbits(mx, my)
                b.ub(n, 5)
                b.sb(mx, n)
                b.sb(my, n)
                if first and fill_bits:
                    b.ub(fill1, fill_bits)
                if first and line_bits:
                    b.ub(line, line_bits)
                first = False
                x, y = mx, my
            elif seg[0] == 'L':
                dx, dy = seg[1] - x, seg[2] - y
                n = max(sbits(dx, dy), 2)
                b.ub(1, 1)
                b.ub(1, 1)
                b.ub(n - 2, 4)
                b.ub(1, 1)  # general line
                b.sb(dx, n)
                b.sb(dy, n)
                x, y = seg[1], seg[2]
            else:
                cx, cy, ax, ay = seg[1:]
                d = (cx - x, cy - y, ax - cx, ay - cy)
                n = max(sbits(*d), 2)
                b.ub(1, 1)
                b.ub(0, 1)
                b.ub(n - 2, 4)
                for v in d:
                    b.sb(v, n)
                x, y = ax, ay
    b.ub(0, 6)  # end of shape


def define_shape(shape_id, bounds, fill_styles, line_styles, paths, fill1=1, line=1):
    body = struct.pack('<H', shape_id) + rect(*bounds)
    body += bytes([len(fill_styles)]) + b''.join(fill_styles)
    body += bytes([len(line_styles)]) + b''.join(line_styles)
    fill_bits = sbits(len(fill_styles)) if fill_styles else 0
    line_bits = sbits(len(line_styles)) if line_styles else 0
    # Style indexes are unsigned; sbits gives one spare bit, which is harmless.
    b = Bits()
    b.ub(fill_bits, 4)
    b.ub(line_bits, 4)
    shape_records(b, paths, fill_bits, line_bits, fill1, line)
    return tag(2, body + b.flush())


def scaled(path, scale, ox, oy):
    out = []
    for seg in path:
        pts = [int(round((v * scale + (ox if i % 2 == 0 else oy)) * TWIPS))
               for i, v in enumerate(seg[1:])]
        out.append((seg[0], *pts))
    return out


# Letters on a grid: capitals from y 0 to 60, small letters from 20 to 60, descender to 80.
GLYPHS = {
    'Z': (40, [[('M', 0, 0), ('L', 40, 0), ('L', 0, 60), ('L', 40, 60)]]),
    'e': (36, [[('M', 2, 41), ('L', 35, 41), ('Q', 35, 20, 18, 20), ('Q', 1, 20, 1, 40),
                ('Q', 1, 60, 19, 60), ('Q', 29, 60, 34, 53)]]),
    'n': (32, [[('M', 0, 60), ('L', 0, 20)],
               [('M', 0, 34), ('Q', 4, 20, 17, 20), ('Q', 32, 20, 32, 36), ('L', 32, 60)]]),
    't': (24, [[('M', 8, 5), ('L', 8, 51), ('Q', 8, 60, 16, 60), ('L', 23, 60)],
               [('M', 0, 22), ('L', 22, 22)]]),
    'r': (24, [[('M', 0, 60), ('L', 0, 20)], [('M', 0, 36), ('Q', 4, 20, 23, 22)]]),
    'o': (36, [[('M', 18, 20), ('Q', 36, 20, 36, 40), ('Q', 36, 60, 18, 60),
                ('Q', 0, 60, 0, 40), ('Q', 0, 20, 18, 20)]]),
    'p': (34, [[('M', 0, 20), ('L', 0, 80)],
               [('M', 0, 40), ('Q', 0, 20, 17, 20), ('Q', 34, 20, 34, 40),
                ('Q', 34, 60, 17, 60), ('Q', 0, 60, 0, 40)]]),
}


def word_paths(text, scale, top):
    spacing = 14
    total = sum(GLYPHS[c][0] for c in text) + spacing * (len(text) - 1)
    x = (WIDTH - total * scale) / 2
    paths = []
    for c in text:
        width, strokes = GLYPHS[c]
        for stroke in strokes:
            paths.append(scaled(stroke, scale, x, top))
        x += (width + spacing) * scale
    return paths


def rounded_rect(x0, y0, x1, y1, r):
    t = lambda *v: tuple(int(round(a * TWIPS)) for a in v)
    return [[('M', *t(x0 + r, y0)), ('L', *t(x1 - r, y0)), ('Q', *t(x1, y0, x1, y0 + r)),
             ('L', *t(x1, y1 - r)), ('Q', *t(x1, y1, x1 - r, y1)), ('L', *t(x0 + r, y1)),
             ('Q', *t(x0, y1, x0, y1 - r)), ('L', *t(x0, y0 + r)), ('Q', *t(x0, y0, x0 + r, y0))]]


def linear_gradient(x0, x1, y_mid, stops):
    """A horizontal gradient from x0 to x1 (pixels)."""
    width = (x1 - x0) * TWIPS
    style = bytes([0x10]) + matrix(int((x0 + x1) / 2 * TWIPS), int(y_mid * TWIPS),
                                   width / 32768.0, width / 32768.0)
    style += bytes([len(stops)])
    for ratio, (r, g, b) in stops:
        style += bytes([ratio, r, g, b])
    return style


def solid(r, g, b):
    return bytes([0x00, r, g, b])


def line_style(width_px, r, g, b):
    return struct.pack('<H', int(width_px * TWIPS)) + bytes([r, g, b])


def movie():
    tags = [tag(9, bytes([0x12, 0x14, 0x24]))]  # SetBackgroundColor: deep blue-black

    banner = (45, 505, 120, 280)
    tags.append(define_shape(
        1, (banner[0] * TWIPS, banner[1] * TWIPS, banner[2] * TWIPS, banner[3] * TWIPS),
        [linear_gradient(banner[0], banner[1], 200,
                         [(0, (0x1E, 0x5A, 0xC8)), (128, (0x6A, 0x3C, 0xC8)),
                          (255, (0xC8, 0x3C, 0x8C))])],
        [], rounded_rect(banner[0], banner[2], banner[1], banner[3], 24)))

    scale = 1.15
    tags.append(define_shape(
        2, (0, WIDTH * TWIPS, 0, HEIGHT * TWIPS), [], [line_style(7, 0xFF, 0xFF, 0xFF)],
        word_paths('Zentrope', scale, 150)))

    # A small play mark, drawn around its own origin so that it can be moved.
    t = lambda *v: tuple(int(round(a * TWIPS)) for a in v)
    mark = [[('M', *t(-9, -11)), ('L', *t(13, 0)), ('L', *t(-9, 11)), ('L', *t(-9, -11))]]
    tags.append(define_shape(3, (-9 * TWIPS, 13 * TWIPS, -11 * TWIPS, 11 * TWIPS),
                             [solid(0xFF, 0xB0, 0x30)], [], mark))

    place = lambda depth, cid, m: tag(26, bytes([0x06]) + struct.pack('<HH', depth, cid) + m)
    move = lambda depth, m: tag(26, bytes([0x05]) + struct.pack('<H', depth) + m)
    tags.append(place(1, 1, matrix()))
    tags.append(place(2, 2, matrix()))
    x_from, x_to, y = 120, 430, 320
    for frame in range(FRAMES):
        # There and back again over the frames, so the loop has no jump.
        phase = frame / (FRAMES / 2)
        pos = phase if phase <= 1 else 2 - phase
        m = matrix(int((x_from + (x_to - x_from) * pos) * TWIPS), y * TWIPS)
        tags.append(place(3, 3, m) if frame == 0 else move(3, m))
        tags.append(tag(1, b''))  # ShowFrame
    tags.append(tag(0, b''))

    body = rect(0, WIDTH * TWIPS, 0, HEIGHT * TWIPS) + struct.pack('<HH', FRAME_RATE << 8, FRAMES)
    body += b''.join(tags)
    return b'FWS' + bytes([6]) + struct.pack('<I', 8 + len(body)) + body


if __name__ == '__main__':
    out = sys.argv[1] if len(sys.argv) > 1 else 'resources/logo.swf'
    data = movie()
    with open(out, 'wb') as f:
        f.write(data)
    print(f'{out}: {len(data)} bytes')
