#!/usr/bin/env python3
"""Writes a movie that plays clip.flv (beside it) through NetStream on a Video object and
shows, under the picture, the stream's time as the sound sets it: 16 red blocks on the blue
stage, block i shown when bit i of the time in milliseconds is set. Green bars across the top
and the bottom of the stage let a screenshot find it. The script seeks forward at 5, 23 and
41 seconds (to 18, 36 and 54), so that a minute of stream is seen in about 20 seconds.
SWF 7 at 24 fps, 640 x 400 pixels; the video (declared 320 x 120) is drawn twice as large
from (0, 40). Standard library only.

    make_video_sync_movie.py OUT.swf
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts'))
from swfwriter import Bits, matrix, rect, sbits, tag  # noqa: E402

TWIPS = 20
BITS = 16


def rect_shape(char_id, width, height, rgb):
    """DefineShape: a filled rectangle from (0, 0) to (width, height) twips."""
    body = struct.pack('<H', char_id) + rect(0, width, 0, height)
    body += bytes([1, 0x00]) + bytes(rgb) + bytes([0])  # one solid fill, no line styles
    b = Bits()
    b.ub(1, 4)  # fill bits
    b.ub(0, 4)  # line bits
    b.ub(0b000101, 6)  # style change: fill style 1, move to
    b.ub(1, 5)
    b.sb(0, 1)
    b.sb(0, 1)
    b.ub(1, 1)  # fill style 1 = the fill
    for dx, dy in ((width, 0), (0, height), (-width, 0), (0, -height)):
        n = max(sbits(dx, dy), 2)
        b.ub(0b11, 2)  # straight edge
        b.ub(n - 2, 4)
        b.ub(0, 1)  # vertical or horizontal
        b.ub(1 if dy else 0, 1)
        b.sb(dy if dy else dx, n)
    b.ub(0, 6)  # end of shape
    return tag(2, body + b.flush())


def place(char_id, depth, tx, ty, name=None, scale=None):
    flags = 0x02 | 0x04 | (0x20 if name else 0)
    body = bytes([flags]) + struct.pack('<HH', depth, char_id)
    body += matrix(tx, ty, scale, scale) if scale else matrix(tx, ty)
    if name:
        body += name.encode() + b'\x00'
    return tag(26, body)


def push(*values):
    body = b''
    for v in values:
        if v is None:
            body += b'\x02'
        elif isinstance(v, str):
            body += b'\x00' + v.encode() + b'\x00'
        else:
            body += b'\x07' + struct.pack('<i', v)
    return b'\x96' + struct.pack('<H', len(body)) + body


GET_VAR, SET_VAR, GET_MEMBER, SET_MEMBER = b'\x1c', b'\x1d', b'\x4e', b'\x4f'
NEW_OBJECT, CALL_METHOD, POP, STOP = b'\x40', b'\x52', b'\x17', b'\x07'
ADD, MULTIPLY, GREATER, LESS, AND, NOT = b'\x47', b'\x0c', b'\x67', b'\x48', b'\x10', b'\x12'
BIT_AND, SHIFT_RIGHT, SET_PROPERTY = b'\x60', b'\x64', b'\x23'
VISIBLE = 7


def var(name):
    return push(name) + GET_VAR


def call(obj, method, *args):
    """obj.method(args), result dropped; args are pushed values."""
    return push(*reversed(args), len(args)) + var(obj) + push(method) + CALL_METHOD + POP


def if_not(condition, body):
    return condition + NOT + b'\x9d' + struct.pack('<Hh', 2, len(body)) + body


def function(body):
    return b'\x9b' + struct.pack('<H', 5) + b'\x00' + struct.pack('<HH', 0, len(body)) + body


def scripts():
    init = push('nc', 0, 'NetConnection') + NEW_OBJECT + SET_VAR
    init += call('nc', 'connect', None)
    init += push('ns') + var('nc') + push(1, 'NetStream') + NEW_OBJECT + SET_VAR
    init += push('ns') + GET_VAR + push(1) + var('vid') + push('attachVideo') + CALL_METHOD + POP
    init += call('ns', 'play', 'clip.flv')
    init += push('lim', 5) + SET_VAR
    # Each frame: the seeks, then the time shown bit by bit.
    seek = (var('lim') + push(13) + ADD + push(1) + var('ns') + push('seek') + CALL_METHOD +
            POP + push('lim') + var('lim') + push(18) + ADD + SET_VAR)
    frame = if_not(var('ns') + push('time') + GET_MEMBER + var('lim') + GREATER +
                   var('lim') + push(50) + LESS + AND, seek)
    frame += push('ms') + var('ns') + push('time') + GET_MEMBER + push(1000) + MULTIPLY + SET_VAR
    for i in range(BITS):
        frame += push('_root.b%d' % i, VISIBLE) + var('ms') + push(i) + SHIFT_RIGHT
        frame += push(1) + BIT_AND + SET_PROPERTY
    init += var('_root') + push('onEnterFrame') + function(frame) + SET_MEMBER
    return tag(12, init + STOP + b'\x00')


def movie():
    tags = tag(9, bytes([0, 0, 255]))  # blue background
    # DefineVideoStream 1: no frames of its own, 320 x 120, Sorenson H.263.
    tags += tag(60, struct.pack('<HHHHBB', 1, 0, 320, 120, 0, 2))
    tags += rect_shape(2, 40 * TWIPS, 60 * TWIPS, (255, 0, 0))
    tags += rect_shape(3, 640 * TWIPS, 20 * TWIPS, (0, 255, 0))
    # Sprite 4: the red block as a clip of its own, which scripts can show and hide.
    tags += tag(39, struct.pack('<HH', 4, 1) + place(2, 1, 0, 0) + tag(1) + tag(0))
    tags += place(1, 1, 0, 40 * TWIPS, 'vid', 2.0)
    tags += place(3, 2, 0, 0)
    tags += place(3, 3, 0, 380 * TWIPS)
    for i in range(BITS):
        tags += place(4, 10 + i, 40 * i * TWIPS, 300 * TWIPS, 'b%d' % i)
    tags += scripts() + tag(1) + tag(0)
    body = rect(0, 640 * TWIPS, 0, 400 * TWIPS) + struct.pack('<BBH', 0, 24, 1) + tags
    return b'FWS' + bytes([7]) + struct.pack('<I', 8 + len(body)) + body


if __name__ == '__main__':
    with open(sys.argv[1], 'wb') as out:
        out.write(movie())
