"""The small SWF writing helpers that the project's movie generators share: a big-endian bit
writer as SWF records are packed, RECT and MATRIX records, and tag headers. Standard library only.
"""
import struct


class Bits:
    """Big-endian bit writer, as SWF records are packed."""

    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.n = 0

    def ub(self, value, nbits):
        for i in range(nbits - 1, -1, -1):
            self.acc = (self.acc << 1) | ((value >> i) & 1)
            self.n += 1
            if self.n == 8:
                self.out.append(self.acc)
                self.acc = 0
                self.n = 0

    def sb(self, value, nbits):
        self.ub(value & ((1 << nbits) - 1), nbits)

    def flush(self):
        if self.n:
            self.out.append(self.acc << (8 - self.n))
            self.acc = 0
            self.n = 0
        return bytes(self.out)


def sbits(*values):
    """Bits needed to hold every value as a signed number."""
    n = 1
    for v in values:
        v = int(v)
        while not (-(1 << (n - 1)) <= v < (1 << (n - 1))):
            n += 1
    return n


def rect(xmin, xmax, ymin, ymax):
    b = Bits()
    n = sbits(xmin, xmax, ymin, ymax)
    b.ub(n, 5)
    for v in (xmin, xmax, ymin, ymax):
        b.sb(v, n)
    return b.flush()


def matrix(tx=0, ty=0, sx=None, sy=None):
    b = Bits()
    if sx is not None:
        fx, fy = int(round(sx * 65536)), int(round(sy * 65536))
        n = sbits(fx, fy)
        b.ub(1, 1)
        b.ub(n, 5)
        b.sb(fx, n)
        b.sb(fy, n)
    else:
        b.ub(0, 1)
    b.ub(0, 1)  # no rotation
    n = sbits(tx, ty) if (tx or ty) else 0
    b.ub(n, 5)
    if n:
        b.sb(tx, n)
        b.sb(ty, n)
    return b.flush()


def tag(code, body=b''):
    if len(body) < 63:
        return struct.pack('<H', (code << 6) | len(body)) + body
    return struct.pack('<HI', (code << 6) | 0x3F, len(body)) + body


# MPEG-1 Layer III: bitrates (kbit/s) by index, sample rates by index, samples per frame.
_MP3_BITRATES = (0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320)
_MP3_RATES = (44100, 48000, 32000)
_MP3_FRAME_SAMPLES = 1152


def mp3_frames(data):
    """Splits an MPEG-1 Layer III stream into its frames; returns (sample_rate, stereo, frames).
    Bytes that are not a frame (tags) are skipped."""
    frames, rate, stereo, i = [], None, True, 0
    while i + 4 <= len(data):
        h = int.from_bytes(data[i:i + 4], 'big')
        if (h >> 21) != 0x7FF or ((h >> 19) & 3) != 3 or ((h >> 17) & 3) != 1:
            i += 1
            continue
        bitrate = _MP3_BITRATES[(h >> 12) & 15] if ((h >> 12) & 15) < 15 else 0
        rate_index = (h >> 10) & 3
        if not bitrate or rate_index == 3:
            i += 1
            continue
        rate = _MP3_RATES[rate_index]
        stereo = ((h >> 6) & 3) != 3
        size = 144000 * bitrate // rate + ((h >> 9) & 1)
        frames.append(data[i:i + size])
        i += size
    return rate, stereo, frames


def sound_stream_tags(mp3, fps, frame_count):
    """SoundStreamHead2 and one SoundStreamBlock per movie frame (None for a frame that needs no
    new MP3 frame) for an MP3 stream at 44.1, 22.05 or 11.025 kHz."""
    rate, stereo, frames = mp3_frames(mp3)
    rate_code = {11025: 1, 22050: 2, 44100: 3}[rate]
    samples_per_frame = rate // fps
    flags = (rate_code << 2) | 2 | (1 if stereo else 0)
    head = tag(45, bytes([flags, 0x20 | flags]) + struct.pack('<Hh', samples_per_frame, 0))
    blocks, written, next_frame = [], 0, 0
    for f in range(frame_count):
        # Whole MP3 frames until this movie frame's sound is covered.
        chunk, count = b'', 0
        while written + count < (f + 1) * samples_per_frame and next_frame < len(frames):
            chunk += frames[next_frame]
            count += _MP3_FRAME_SAMPLES
            next_frame += 1
        seek = f * samples_per_frame - written
        blocks.append(tag(19, struct.pack('<Hh', count, max(-32768, min(32767, seek))) + chunk)
                      if chunk else None)
        written += count
    return head, blocks
