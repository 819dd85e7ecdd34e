#!/usr/bin/python3
"""fcpxml_reference.py MODE FILE -- independent reference for the FCPXML repair tests.

urls: FILE holds one src value per line (UTF-8); prints the canonical form of each, one per
line, built from urllib's quote(unquote(s, errors='replace'), safe='/:') under the row rules.
assets: prints one line per asset src of FILE: "ok" when it is canonical and names an existing
file, else the value and what is wrong.
roundtrip: prints to stdout the bytes that an ElementTree round trip of FILE gives: the bytes
before "<fcpxml", the root serialised by ElementTree, one closing line feed.
"""
import re
import sys
import xml.etree.ElementTree as ET
from urllib.parse import quote, unquote


def reencode(s):
    return quote(unquote(s, errors='replace'), safe='/:')


def canonical(s):
    if not s:
        return s
    if s[:7].lower() == 'file://':
        return 'file://' + reencode(s[7:])
    if s[:6].lower() == 'file:/':
        return 'file://' + reencode(s[5:])
    if re.match(r'[A-Za-z]:[/\\]', s):
        return 'file:///' + reencode(s.replace('\\', '/'))
    if s.startswith('//') or s.startswith('\\\\'):
        return 'file://' + reencode(s.replace('\\', '/').lstrip('/'))
    if s.startswith('/'):
        return 'file://' + reencode(s)
    return s


def main():
    mode, path = sys.argv[1], sys.argv[2]
    if mode == 'urls':
        with open(path, encoding='utf-8') as f:
            values = f.read().split('\n')[:-1]
        sys.stdout.write(''.join(canonical(v) + '\n' for v in values))
        return
    if mode == 'assets':
        import os
        for asset in ET.parse(path).getroot().iter('asset'):
            src = asset.get('src')
            if canonical(src) != src:
                print('not canonical: ' + src)
            elif not os.path.isfile(unquote(src[len('file://'):], errors='strict')):
                print('missing: ' + src)
            else:
                print('ok')
        return
    data = open(path, 'rb').read()
    at = data.find(b'<fcpxml')
    prefix = data[:at]
    root = ET.fromstring(data)
    for resources in root.findall('resources'):
        for asset in resources.findall('asset'):
            src = asset.get('src')
            if src:
                fixed = canonical(src)
                if fixed and fixed != src:
                    asset.set('src', fixed)
    payload = prefix + ET.tostring(root, encoding='utf-8')
    if not payload.endswith(b'\n'):
        payload += b'\n'
    sys.stdout.buffer.write(payload)


main()
