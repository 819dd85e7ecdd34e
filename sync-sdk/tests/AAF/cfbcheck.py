#!/usr/bin/python3
"""cfbcheck.py FILE -- reads a compound file with olefile and checks its directory.

Prints JSON: the header CLSID, olefile's parsing issues, every storage (path, CLSID) and
stream (path, size, CRC-32 of its bytes), and the errors found in the directory trees: a
storage's children must be a binary search tree in compound-file name order (length, then
upper-cased characters) whose colours keep the red-black rules.
"""
import json
import sys
import zlib

import olefile

NOSTREAM = 0xFFFFFFFF
RED = 0


def key(name):
    return (len(name), name.upper())


def check_tree(ole, sid, errors, where):
    """Names in order of the tree rooted at sid; checks colours and black heights."""
    names = []

    def walk(s, depth_guard):
        if s == NOSTREAM:
            return 1
        if depth_guard > 200:
            errors.append('%s: tree too deep' % where)
            return 0
        e = ole.direntries[s]
        for side in (e.sid_left, e.sid_right):
            if e.color == RED and side != NOSTREAM and ole.direntries[side].color == RED:
                errors.append('%s: red %s has a red child' % (where, e.name))
        left = walk(e.sid_left, depth_guard + 1)
        names.append(e.name)
        right = walk(e.sid_right, depth_guard + 1)
        if left != right:
            errors.append('%s: black heights differ under %s' % (where, e.name))
        return left + (0 if e.color == RED else 1)

    if sid != NOSTREAM and ole.direntries[sid].color == RED:
        errors.append('%s: red top' % where)
    walk(sid, 0)
    for a, b in zip(names, names[1:]):
        if key(a) >= key(b):
            errors.append('%s: %s before %s' % (where, a, b))
    return names


def main(filename):
    ole = olefile.OleFileIO(filename)
    with open(filename, 'rb') as f:
        header = f.read(24)
    report = {'header_clsid': header[8:24].hex(), 'issues': [str(m) for _, m in ole.parsing_issues],
              'storages': {}, 'streams': {}, 'errors': []}
    for entry in ole.direntries:
        if entry is not None and entry.entry_type in (olefile.STGTY_STORAGE, olefile.STGTY_ROOT):
            check_tree(ole, entry.sid_child, report['errors'], entry.name)
    for path in ole.listdir(streams=True, storages=True):
        name = '/'.join(path)
        if ole.get_type(path) == olefile.STGTY_STORAGE:
            report['storages'][name] = ole.getclsid(path)
        else:
            data = ole.openstream(path).read()
            report['streams'][name] = {'size': len(data), 'crc': zlib.crc32(data)}
    report['root_clsid'] = ole.root.clsid
    print(json.dumps(report, indent=1))
    return 1 if report['errors'] else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1]))
