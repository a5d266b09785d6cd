#!/usr/bin/env python3
"""Writes a movie whose only sound is started by its first frame's script: a library sound
(a one-second 440 Hz tone, 16-bit stereo PCM) exported as "tone", then
new Sound().attachSound("tone") and start(0, 99). SWF 6, standard library only.

    make_script_sound_movie.py OUT.swf
"""
import math
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts'))
from swfwriter import rect, tag  # noqa: E402


def push(*values):
    body = b''
    for v in values:
        if isinstance(v, str):
            body += b'\x00' + v.encode() + b'\x00'
        else:
            body += b'\x07' + struct.pack('<i', v)
    return b'\x96' + struct.pack('<H', len(body)) + body


def main():
    rate = 44100
    pcm = b''.join(struct.pack('<hh', s, s) for s in
                   (int(12000 * math.sin(2 * math.pi * 440 * i / rate)) for i in range(rate)))
    # Format 3 (little-endian PCM), 44 kHz, 16-bit, stereo.
    sound = tag(14, struct.pack('<HB', 1, (3 << 4) | (3 << 2) | 2 | 1) +
                struct.pack('<I', rate) + pcm)
    export = tag(56, struct.pack('<HH', 1, 1) + b'tone\x00')
    code = (push('s', 0, 'Sound') + b'\x40' + b'\x1d' +
            push('tone', 1, 's') + b'\x1c' + push('attachSound') + b'\x52\x17' +
            push(99, 0, 2, 's') + b'\x1c' + push('start') + b'\x52\x17' +
            b'\x07' + b'\x00')
    body = (rect(0, 320 * 20, 0, 240 * 20) + struct.pack('<HH', 12 << 8, 1) +
            tag(9, bytes([0, 0, 128])) + sound + export + tag(12, code) + tag(1) + tag(0))
    with open(sys.argv[1], 'wb') as f:
        f.write(b'FWS' + bytes([6]) + struct.pack('<I', 8 + len(body)) + body)


main()
