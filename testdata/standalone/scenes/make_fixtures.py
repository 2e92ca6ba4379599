#!/usr/bin/env python3
"""Remakes the binary proxy fixtures of the scene tests from the file layout alone (not with the
renderer's own writer, so the reader is checked against an independent encoding):

  geometry/moving.vxgeo  two samples of a quad (the second moved up by 1 as offsets), mapping
                         channel 0 empty and channel 1 with four coordinates, compressed
  errors/not_proxy.vxgeo a file that is no proxy file
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def mesh_whole():
    out = struct.pack('<B', 1) + struct.pack('<4i', 4, 1, 2, 2)
    for v in [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)]:
        out += struct.pack('<3f', *v)
    out += struct.pack('<I', 0x42C342CC) + struct.pack('<3f', 0, 0, 1) + struct.pack('<I', 0xB00B06B0)
    out += struct.pack('<i', 0)  # channel 0: no coordinates
    out += struct.pack('<i', 4)
    for t in [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)]:
        out += struct.pack('<3f', *t)
    out += struct.pack('<I', 0xCAAC04CA)
    for corners, material, edges in [((0, 1, 2), 0, 7), ((0, 2, 3), 1, 3)]:
        out += struct.pack('<i3i', 0, *corners) + struct.pack('<i3i', 0, 0, 0, 0)
        out += struct.pack('<3i', *corners)  # channel 1 only: channel 0 has no coordinates
        out += struct.pack('<HB', material, edges)
    return out


def mesh_offsets():
    out = struct.pack('<B', 0)
    out += struct.pack('<3f', 0, 0, 1) * 4 + struct.pack('<I', 0x42C342CC)
    out += struct.pack('<3f', 0, 0, 0) + struct.pack('<I', 0xB00B06B0)
    out += struct.pack('<3f', 0, 0, 0) * 4 + struct.pack('<I', 0xCAAC04CA)
    return out


def proxy(samples):
    header = ('\nVelmix Renderer Proxy file.\nVersion: 5\nAnimation snapshot count: %d\n'
              'Time per animation snapshot [microseconds]: 20000\nScale: 1\nCompressed: True\n\n' % len(samples))
    out = b'C' + struct.pack('<i', len(header)) + header.encode('ascii') + struct.pack('<I', 0)
    out += struct.pack('<I', 0xFAD0CCA1)
    table_at = len(out)
    out += b'\0' * (8 * len(samples)) + struct.pack('<I', 0xE580AC23)
    offsets = []
    for data in samples:
        out += struct.pack('<I', 0xA3CDEF00)
        offsets.append(len(out))
        packed = zlib.compress(data)
        out += struct.pack('<Iq', 0x35F71EA8, len(packed)) + packed + struct.pack('<I', 0xFED3BA11)
    return out[:table_at] + b''.join(struct.pack('<q', o) for o in offsets) + out[table_at + 8 * len(samples):]


def main():
    with open(os.path.join(HERE, 'geometry', 'moving.vxgeo'), 'wb') as f:
        f.write(proxy([mesh_whole(), mesh_offsets()]))
    with open(os.path.join(HERE, 'errors', 'not_proxy.vxgeo'), 'wb') as f:
        f.write(b'P3\n1 1\n255\n0 0 0\n')


if __name__ == '__main__':
    main()
