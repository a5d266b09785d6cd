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
