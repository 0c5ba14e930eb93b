#!/usr/bin/env python3
"""Checks that a Windows program carries an icon and version information
(the resources Explorer, the Start menu and Apps show), by walking the
resource directory of its PE file; no wine needed.

    exe_resources.py PROGRAM.exe VERSION
"""
import struct
import sys

RT_ICON, RT_GROUP_ICON, RT_VERSION = 3, 14, 16


def resources(data):
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise SystemExit("not a PE file")
    sections, optional = struct.unpack_from("<H12xH", data, pe + 6)
    table = pe + 24 + optional
    for i in range(sections):
        name, _, address, size, raw = struct.unpack_from("<8sIIII", data, table + 40 * i)
        if name.rstrip(b"\0") == b".rsrc":
            return data[raw:raw + size], address
    return None, 0


def walk(rsrc, base, offset=0, path=()):
    """(type, name, language) -> the resource's bytes."""
    found = {}
    named, numbered = struct.unpack_from("<12xHH", rsrc, offset)
    for i in range(named + numbered):
        ident, target = struct.unpack_from("<II", rsrc, offset + 16 + 8 * i)
        if target & 0x80000000:
            found.update(walk(rsrc, base, target & 0x7FFFFFFF, path + (ident,)))
        else:
            address, size = struct.unpack_from("<II", rsrc, target)
            found[path + (ident,)] = rsrc[address - base:address - base + size]
    return found


def main(program, version):
    data = open(program, "rb").read()
    rsrc, base = resources(data)
    if rsrc is None:
        raise SystemExit(f"{program}: no resources")
    found = walk(rsrc, base)
    kinds = {key[0] for key in found}
    missing = [name for kind, name in ((RT_GROUP_ICON, "icon group"), (RT_ICON, "icon"), (RT_VERSION, "version"))
               if kind not in kinds]
    if missing:
        raise SystemExit(f"{program}: no {', '.join(missing)}")
    info = next(value for key, value in found.items() if key[0] == RT_VERSION)
    for text in ("ProductName", "Corvanta", "ProductVersion", version):
        if text.encode("utf-16-le") not in info:
            raise SystemExit(f"{program}: the version information lacks {text}")
    print(f"{program}: icon and version {version}")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    main(sys.argv[1], sys.argv[2])
