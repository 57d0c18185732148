#!/usr/bin/env python3
"""Packs a folder of XYZ tiles (DIR/Z/X/Y.png) into an MBTiles file for
`lingdu-service --tiles` (and `./run --tiles`).

    scripts/make-mbtiles.py TILE_DIR OUT.mbtiles [--name NAME] [--attribution TEXT]
    scripts/make-mbtiles.py --sample OUT.mbtiles   # a small made-up sample: the world at
        zoom 0-5 and 4 x 4 tiles around --around (default the demo position) at zoom 6-19

MBTiles counts rows from the south (TMS): tile_row = 2^z - 1 - y.
Only the standard library is used.
"""
import argparse
import os
import sqlite3
import struct
import sys
import zlib


def png(width, height, pixel):
    """A plain RGB PNG whose pixel colour comes from pixel(x, y)."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")


def sample_tile(z, x, y):
    """Made-up blocks and streets in soft colours, a thin border on each tile."""
    base = [bytes((222, 232, 210)), bytes((236, 226, 214))][(x + y) % 2]
    street = bytes((255, 255, 255))
    water = bytes((170, 205, 230))
    edge = bytes((150, 150, 150))
    step = 64 if z >= 12 else 128

    def pixel(px, py):
        if px in (0, 255) or py in (0, 255):
            return edge
        if (px % step) < 4 or (py % step) < 4:
            return street
        if (x * 7 + y * 3) % 5 == 0 and 96 < px < 160 and 96 < py < 160:
            return water
        return base

    return png(256, 256, pixel)


def tile_at(lat, lng, z):
    import math

    n = 2**z
    x = int((lng + 180.0) / 360.0 * n)
    rad = math.radians(lat)
    y = int((1.0 - math.log(math.tan(rad) + 1 / math.cos(rad)) / math.pi) / 2.0 * n)
    return x, y


def create(path):
    if os.path.exists(path):
        sys.exit(f"{path} exists; remove it first")
    db = sqlite3.connect(path)
    db.executescript(
        "CREATE TABLE metadata (name text, value text);"
        "CREATE TABLE tiles (zoom_level integer, tile_column integer, tile_row integer, tile_data blob);"
        "CREATE UNIQUE INDEX tile_index ON tiles (zoom_level, tile_column, tile_row);"
    )
    return db


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("source", nargs="?", help="folder of Z/X/Y.png tiles")
    parser.add_argument("out", help="the MBTiles file to write")
    parser.add_argument("--sample", action="store_true", help="write a made-up sample instead (zoom 0-5)")
    parser.add_argument("--around", default="31.2304,121.4737", help="LAT,LNG of the sample's detailed area")
    parser.add_argument("--name", default="tiles")
    parser.add_argument("--attribution", default="")
    args = parser.parse_args()
    if not args.sample and not args.source:
        parser.error("give a tile folder, or --sample")

    db = create(args.out)
    count = 0
    zooms = set()
    if args.sample:
        for z in range(6):
            for x in range(2**z):
                for y in range(2**z):
                    db.execute("INSERT INTO tiles VALUES (?, ?, ?, ?)", (z, x, 2**z - 1 - y, sample_tile(z, x, y)))
                    count += 1
            zooms.add(z)
        lat, lng = (float(v) for v in args.around.split(","))
        for z in range(6, 20):
            cx, cy = tile_at(lat, lng, z)
            for x in range(cx - 2, cx + 2):
                for y in range(cy - 2, cy + 2):
                    db.execute("INSERT INTO tiles VALUES (?, ?, ?, ?)", (z, x, 2**z - 1 - y, sample_tile(z, x, y)))
                    count += 1
            zooms.add(z)
    else:
        for zname in os.listdir(args.source):
            if not zname.isdigit():
                continue
            z = int(zname)
            for xname in os.listdir(os.path.join(args.source, zname)):
                if not xname.isdigit():
                    continue
                for yname in os.listdir(os.path.join(args.source, zname, xname)):
                    stem, ext = os.path.splitext(yname)
                    if ext != ".png" or not stem.isdigit():
                        continue
                    with open(os.path.join(args.source, zname, xname, yname), "rb") as f:
                        data = f.read()
                    db.execute("INSERT INTO tiles VALUES (?, ?, ?, ?)", (z, int(xname), 2**z - 1 - int(stem), data))
                    count += 1
                    zooms.add(z)
    metadata = {"name": args.name, "format": "png", "type": "baselayer", "version": "1"}
    if zooms:
        metadata.update(minzoom=str(min(zooms)), maxzoom=str(max(zooms)))
    if args.attribution:
        metadata["attribution"] = args.attribution
    db.executemany("INSERT INTO metadata VALUES (?, ?)", metadata.items())
    db.commit()
    db.close()
    print(f"{args.out}: {count} tiles")


if __name__ == "__main__":
    main()
