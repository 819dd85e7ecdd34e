#!/usr/bin/env python3
"""Writes one language's Qt translation source (.ts) from the key table keys.tsv.

Every message has context "sync" and its key as source text. A key with an empty text in the
language's column is left out of that catalogue.
Usage: make_ts.py <keys.tsv> <en-US|zh-CN> <output.ts>
"""
import re
import sys
from xml.sax.saxutils import escape

COLUMNS = {"en-US": 1, "zh-CN": 2}
KEY = re.compile(r"^[a-z0-9_]+$")


def read_table(path):
    rows = []
    with open(path, encoding="utf-8") as table:
        for number, line in enumerate(table, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            fields = line.split("\t")
            if len(fields) != 3 or not KEY.match(fields[0]) or not fields[1]:
                sys.exit(f"{path}:{number}: expected key, English text and Chinese text")
            rows.append(fields)
    keys = [row[0] for row in rows]
    if len(set(keys)) != len(keys):
        sys.exit(f"{path}: a key is listed twice")
    return rows


def main():
    if len(sys.argv) != 4 or sys.argv[2] not in COLUMNS:
        sys.exit(__doc__)
    table, language, output = sys.argv[1:]
    column = COLUMNS[language]
    lines = [
        '<?xml version="1.0" encoding="utf-8"?>',
        "<!DOCTYPE TS>",
        f'<TS version="2.1" language="{language}">',
        "<context>",
        "    <name>sync</name>",
    ]
    for row in sorted(read_table(table)):
        if not row[column]:
            continue
        lines += [
            "    <message>",
            f"        <source>{escape(row[0])}</source>",
            f"        <translation>{escape(row[column])}</translation>",
            "    </message>",
        ]
    lines += ["</context>", "</TS>", ""]
    with open(output, "w", encoding="utf-8") as ts:
        ts.write("\n".join(lines))


if __name__ == "__main__":
    main()
