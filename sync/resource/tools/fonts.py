#!/usr/bin/env python3
"""Derives the program's embedded fonts from Debian's font packages.

Usage: fonts.py ROBOTO_DIR NOTO_CJK_DIR OUT_DIR

- "Velmora Link C Geos", the interface family: Roboto (Apache License 2.0, which allows
  modified versions under a new name) cut down to the 100 characters the interface draws with
  and renamed, in five weights.
- "Noto Sans CJK SC": the Simplified Chinese face taken unchanged out of the Noto Sans CJK
  collections, five weights (Black stands in for Heavy). Its licence reserves the name "Source",
  so the face keeps its own name.
"""
import os
import sys

from fontTools import subset
from fontTools.ttLib import TTCollection, TTFont

INTERFACE_FAMILY = "Velmora Link C Geos"
INTERFACE_WEIGHTS = (("Light", 300), ("Regular", 400), ("Medium", 500), ("Bold", 700), ("Black", 900))
# Printable ASCII without the grave accent, and six signs of the interface.
INTERFACE_CHARACTERS = [c for c in range(0x20, 0x7F) if c != 0x60] + [0xA9, 0xAE, 0xB0, 0xB7, 0x2026, 0x2122]
CJK_FAMILY = "Noto Sans CJK SC"
CJK_WEIGHTS = ("Light", "Regular", "Medium", "Bold", "Black")


def interface_font(source, weight, weight_class, target):
    font = TTFont(source)
    options = subset.Options()
    options.layout_features = ["*"]
    options.name_IDs = []
    options.notdef_outline = True
    options.glyph_names = True
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=INTERFACE_CHARACTERS)
    subsetter.subset(font)

    name = font["name"]
    kept = {0: None, 13: None, 14: None}
    for record in list(name.names):
        if record.nameID not in kept:
            name.removeNames(nameID=record.nameID)
    stem = "VelmoraLinkCGeos-" + weight
    ribbi = weight in ("Regular", "Bold")
    legacy_family = INTERFACE_FAMILY if ribbi else INTERFACE_FAMILY + " " + weight
    entries = {
        1: legacy_family,
        2: weight if ribbi else "Regular",
        3: "1.000;VELM;" + stem,
        4: INTERFACE_FAMILY + " " + weight,
        5: "Version 1.000",
        6: stem,
        10: "Derived from Roboto (Apache License 2.0).",
    }
    if weight != "Regular":
        entries[16] = INTERFACE_FAMILY
        entries[17] = weight
    for name_id, text in entries.items():
        name.setName(text, name_id, 3, 1, 0x409)
        name.setName(text, name_id, 1, 0, 0)
    font["head"].fontRevision = 1.0
    font["OS/2"].usWeightClass = weight_class
    font.save(target)


def cjk_font(collection_path, target):
    collection = TTCollection(collection_path, lazy=True)
    for font in collection.fonts:
        names = font["name"]
        family = names.getDebugName(16) or names.getDebugName(1)
        if family == CJK_FAMILY:
            font.save(target)
            return
    raise SystemExit("%s holds no %s face" % (collection_path, CJK_FAMILY))


def main():
    roboto_dir, noto_dir, out = sys.argv[1:4]
    os.makedirs(out, exist_ok=True)
    for weight, weight_class in INTERFACE_WEIGHTS:
        interface_font(os.path.join(roboto_dir, "Roboto-%s.ttf" % weight), weight, weight_class,
                       os.path.join(out, "VelmoraLinkCGeos-%s.ttf" % weight))
    for weight in CJK_WEIGHTS:
        cjk_font(os.path.join(noto_dir, "NotoSansCJK-%s.ttc" % weight),
                 os.path.join(out, "NotoSansCJKsc-%s.otf" % weight))


if __name__ == "__main__":
    main()
