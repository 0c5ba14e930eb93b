#!/usr/bin/env python3
"""Packs PNG images into one Windows icon (.ico), each kept as PNG, which
Windows reads at every size since Vista.

  make_ico.py OUT.ico IN.png...

src/app/windows/corvanta.ico was made with it from the PNGs that
corvanta-make-icons draws (build/packaging/icons/hicolor/NxN/apps/):
  make_ico.py src/app/windows/corvanta.ico build/packaging/icons/hicolor/{16x16,24x24,32x32,48x48,64x64,256x256}/apps/corvanta.png
"""
import struct
import sys


def png_size(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        raise SystemExit("not a PNG")
    return struct.unpack(">II", data[16:24])


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    images = []
    for name in sys.argv[2:]:
        with open(name, "rb") as f:
            data = f.read()
        width, height = png_size(data)
        if width > 256 or height > 256:
            raise SystemExit("%s: larger than 256 pixels" % name)
        images.append((width, height, data))
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries = b""
    for width, height, data in images:
        # 256 is written as 0; 32 bits per pixel, no palette.
        entries += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(sys.argv[1], "wb") as f:
        f.write(header + entries + b"".join(data for _, _, data in images))


if __name__ == "__main__":
    main()
