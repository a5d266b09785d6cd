#!/usr/bin/env python3
"""Writes a test movie whose frame can be read off the screen: a blue stage with a red bar
that moves one step to the right each frame, so that the bar's place over the stage's width
gives the frame number. An uncompressed SWF 6 movie. Standard library only. With an MP3
file (MPEG-1 Layer III at 44.1, 22.05 or 11.025 kHz) the movie carries it as stream sound.

    make_test_movie.py [--wait-key] OUT.swf FRAMES [FPS [SOUND.mp3]]

With --wait-key the movie stops on its second frame (the player starts it playing) until the
key "a" is pressed (a button that only listens for that key plays it).
"""
import os
import struct
import sys

TWIPS = 20
WIDTH, HEIGHT = 480, 120


sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts'))
from swfwriter import Bits, rect, sbits, sound_stream_tags, tag  # noqa: E402


def translate(tx):
    b = Bits()
    b.ub(0, 1)  # no scale
    b.ub(0, 1)  # no rotation
    n = sbits(tx, 0)
    b.ub(n, 5)
    b.sb(tx, n)
    b.sb(0, n)
    return b.flush()


def bar_shape(width, height):
    """DefineShape 1: a red rectangle from (0, 0) to (width, height) twips."""
    body = struct.pack('<H', 1) + rect(0, width, 0, height)
    body += bytes([1, 0x00, 255, 0, 0])  # one solid red fill
    body += bytes([0])  # no line styles
    b = Bits()
    b.ub(1, 4)  # fill bits
    b.ub(0, 4)  # line bits
    # Move to (0, 0) with fill style 1.
    b.ub(0, 1)
    b.ub(0, 1)
    b.ub(0, 1)  # line style
    b.ub(1, 1)  # fill style 1
    b.ub(0, 1)  # fill style 0
    b.ub(1, 1)  # move to
    b.ub(1, 5)
    b.sb(0, 1)
    b.sb(0, 1)
    b.ub(1, 1)
    for dx, dy in ((width, 0), (0, height), (-width, 0), (0, -height)):
        n = max(sbits(dx, dy), 2)
        b.ub(1, 1)  # edge
        b.ub(1, 1)  # straight
        b.ub(n - 2, 4)
        if dx and dy:
            b.ub(1, 1)
            b.sb(dx, n)
            b.sb(dy, n)
        else:
            b.ub(0, 1)
            b.ub(1 if dy else 0, 1)  # vertical line
            b.sb(dy if dy else dx, n)
    b.ub(0, 6)  # end of shape
    return tag(2, body + b.flush())


def key_button():
    """DefineButton2 2: invisible (hit state only), its one action plays on the key "a"."""
    record = bytes([0x08]) + struct.pack('<HH', 1, 1) + bytes([0x00, 0x00])  # matrix, cxform
    records = record + bytes([0])
    condition = struct.pack('<HBB', 0, 0, ord('a') << 1) + bytes([0x06, 0x00])  # Play, end
    body = struct.pack('<HB', 2, 0) + struct.pack('<H', 2 + len(records)) + records + condition
    return tag(34, body)


def movie(frames, fps, mp3=None, wait_key=False):
    step = WIDTH * TWIPS // frames
    tags = tag(9, bytes([0, 0, 255]))  # blue background
    tags += bar_shape(step, HEIGHT * TWIPS)
    blocks = [None] * frames
    if mp3:
        head, blocks = sound_stream_tags(mp3, fps, frames)
        tags += head
    for f in range(frames):
        if blocks[f]:
            tags += blocks[f]
        if f == 0:
            tags += tag(26, bytes([0x06]) + struct.pack('<HH', 1, 1) + translate(0))
            if wait_key:
                tags += key_button()
                tags += tag(26, bytes([0x06]) + struct.pack('<HH', 2, 2) + translate(0))
        if f == 1 and wait_key:
            tags += tag(12, bytes([0x07, 0x00]))  # DoAction: stop
        else:
            tags += tag(26, bytes([0x05]) + struct.pack('<H', 1) + translate(f * step))
        tags += tag(1)
    tags += tag(0)
    body = rect(0, WIDTH * TWIPS, 0, HEIGHT * TWIPS) + struct.pack('<BBH', 0, fps, frames)
    body += tags
    return b'FWS' + bytes([6]) + struct.pack('<I', 8 + len(body)) + body


if __name__ == '__main__':
    args = [a for a in sys.argv[1:] if a != '--wait-key']
    frames = int(args[1])
    fps = int(args[2]) if len(args) > 2 else 12
    sound = None
    if len(args) > 3:
        with open(args[3], 'rb') as f:
            sound = f.read()
    with open(args[0], 'wb') as out:
        out.write(movie(frames, fps, sound, '--wait-key' in sys.argv))
