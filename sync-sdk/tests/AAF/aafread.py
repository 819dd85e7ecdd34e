#!/usr/bin/python3
"""aafread.py FILE.aaf -- independent reader of AAF compound files for the tests.

Opens the file with olefile only, checks the stored structure (signature, root class,
property streams, storage names, index streams, set keys, weak references, required
properties, the file's own MetaDictionary) and prints the Header as JSON, every value
decoded through the type definitions stored in the file itself. Exit status 0 when no
error was found; the errors are listed under "errors" either way.
"""
import json
import struct
import sys
import uuid

import olefile

SIGNATURES = {'42464141-000d-4d4f-060e-2b34010101ff', '0d010201-0200-0000-060e-2b3403020101'}
ROOT_CLASS = 'b3b398a5-1c90-11d4-8053-080036210804'
STRONG_FORMS = (0x22, 0x32, 0x3A)
# Type-definition classes, by the last two hex digits of Data2 of their class AUID.
TYPE_KINDS = {'0204': 'int', '0205': 'strong', '0206': 'weak', '0207': 'enum', '0208': 'fixed',
              '0209': 'varray', '020a': 'set', '020b': 'string', '020c': 'stream', '020d': 'record',
              '020e': 'rename', '0220': 'extenum', '0221': 'indirect', '0222': 'opaque', '0223': 'char'}


def guid(b):
    return str(uuid.UUID(bytes_le=bytes(b)))


def mangle(name, pid, size):
    hx = '%x' % pid
    room = size - len(hx) - 2
    if len(name) > room:
        h = room // 2
        name = name[:h] + '-' + name[len(name) - (room - h - 1):]
    return name + '-' + hx


def utf16(b):
    return bytes(b).decode('utf-16-le').rstrip('\0')


class Node:
    def __init__(self, path, clsid):
        self.path = path
        self.clsid = clsid
        self.data = {}     # pid -> bytes (forms 0x82 and 0x02)
        self.forms = {}    # pid -> stored form
        self.objects = {}  # pid -> Node or [Node]
        self.weakvec = {}  # pid -> (tag, key pid, [keys])


class Reader:
    def __init__(self, filename):
        self.errors = []
        self.ole = olefile.OleFileIO(filename)
        with open(filename, 'rb') as f:
            head = f.read(32)
        if guid(head[8:24]) not in SIGNATURES:
            self.errors.append('header bytes 8..23 are not an AAF signature')
        if self.ole.root.clsid.lower() != ROOT_CLASS:
            self.errors.append('root class is ' + self.ole.root.clsid)
        top = sorted({e[0] for e in self.ole.listdir(streams=True, storages=True)})
        if top != ['Header-2', 'MetaDictionary-1', 'properties', 'referenced properties']:
            self.errors.append('root entries are %r' % top)
        self.paths = self.referenced_properties()
        self.pid_names = self.property_names()
        self.root = self.load('', None)
        self.meta = self.root.objects.get(1)
        self.header = self.root.objects.get(2)
        self.classes, self.types = self.meta_definitions()

    # ---- raw structure ----
    def referenced_properties(self):
        raw = self.ole.openstream('referenced properties').read()
        count, total = struct.unpack_from('<HI', raw, 1)
        values = struct.unpack_from('<%dH' % total, raw, 7)
        paths, cur = [], []
        for v in values:
            if v == 0:
                paths.append(tuple(cur))
                cur = []
            else:
                cur.append(v)
        if len(paths) != count:
            self.errors.append('referenced properties: %d paths, header says %d' % (len(paths), count))
        return paths

    def property_names(self):
        names = {1: 'MetaDictionary', 2: 'Header', 3: 'ClassDefinitions', 4: 'TypeDefinitions'}
        for p in self.ole.listdir():
            if len(p) >= 4 and p[0] == 'MetaDictionary-1' and p[2].startswith('Properties-9{') and p[-1] == 'properties':
                pr = {pid: val for pid, form, val in self.properties('/'.join(p[:-1]))}
                names[struct.unpack('<H', pr[0x0d])[0]] = utf16(pr[0x06])
        return names

    def properties(self, path):
        data = self.ole.openstream(path + '/properties' if path else 'properties').read()
        if data[:2] != b'\x4c\x20':
            self.errors.append(path + ': properties header %r' % data[:2])
        n = struct.unpack_from('<H', data, 2)[0]
        off = 4 + 6 * n
        out = []
        for i in range(n):
            pid, form, size = struct.unpack_from('<HHH', data, 4 + 6 * i)
            if size == 0:
                self.errors.append('%s: property %04x is empty' % (path, pid))
            out.append((pid, form, data[off:off + size]))
            off += size
        if off != len(data):
            self.errors.append('%s: stream has %d bytes, entries add up to %d' % (path, len(data), off))
        return out

    def load(self, path, clsid):
        node = Node(path, clsid)
        base = path + '/' if path else ''
        for pid, form, val in self.properties(path):
            node.forms[pid] = form
            name = self.pid_names.get(pid)
            if form in (0x82, 0x02):
                node.data[pid] = val
                if form == 0x02:
                    tag, kpid, ksz = struct.unpack_from('<HHB', val, 0)
                    if tag >= len(self.paths) or len(val) != 5 + ksz:
                        self.errors.append('%s: bad weak reference %04x' % (path, pid))
                continue
            if name is None:
                self.errors.append('%s: property %04x has no definition' % (path, pid))
                continue
            stored = utf16(val)
            want = mangle(name, pid, 32 if form == 0x22 else 22)
            if stored != want:
                self.errors.append('%s: %s stored as %r, readers open %r' % (path, name, stored, want))
            if form == 0x22:
                if not self.ole.exists(base + want):
                    self.errors.append('missing storage ' + base + want)
                    continue
                node.objects[pid] = self.load(base + want, self.ole.getclsid(base + want))
            elif form in (0x32, 0x3A):
                node.objects[pid] = self.collection(base + want, form)
            elif form == 0x12:
                idx = self.ole.openstream(base + want + ' index').read()
                count, tag, kpid, ksz = struct.unpack_from('<IHHB', idx, 0)
                keys = [idx[9 + i * ksz:9 + (i + 1) * ksz] for i in range(count)]
                node.weakvec[pid] = (tag, kpid, keys)
            else:
                self.errors.append('%s: unexpected stored form %02x' % (path, form))
        return node

    def collection(self, name, form):
        if not self.ole.exists(name + ' index'):
            self.errors.append('missing index ' + name + ' index')
            return []
        idx = self.ole.openstream(name + ' index').read()
        count, first_free, last_free = struct.unpack_from('<III', idx, 0)
        if form == 0x32:
            entries = [(k, None, None) for k in struct.unpack_from('<%dI' % count, idx, 12)]
        else:
            kpid, ksz = struct.unpack_from('<HB', idx, 12)
            entries = []
            for i in range(count):
                off = 15 + i * (8 + ksz)
                local, refs = struct.unpack_from('<II', idx, off)
                if refs != 1:
                    self.errors.append('%s: reference count %d' % (name, refs))
                entries.append((local, kpid, idx[off + 8:off + 8 + ksz]))
            keys = [e[2] for e in entries]
            if len(set(keys)) != len(keys):
                self.errors.append(name + ': duplicate set keys')
        nodes = []
        for local, kpid, key in entries:
            path = '%s{%x}' % (name, local)
            if local >= first_free:
                self.errors.append(path + ': local key not below the first free key')
            if not self.ole.exists(path):
                self.errors.append('missing element ' + path)
                continue
            node = self.load(path, self.ole.getclsid(path))
            if key is not None and node.data.get(kpid) != key:
                self.errors.append(path + ': set key differs from its key property')
            nodes.append(node)
        return nodes

    # ---- the file's own schema ----
    def meta_definitions(self):
        classes, types = {}, {}
        if self.meta is None:
            self.errors.append('no MetaDictionary')
            return classes, types
        for c in self.meta.objects.get(3, []):
            props = {}
            for p in c.objects.get(9, []):
                props[struct.unpack('<H', p.data[0x0d])[0]] = {
                    'name': utf16(p.data[0x06]), 'type': guid(p.data[0x0b]),
                    'optional': p.data[0x0c] != b'\x00'}
            parent = guid(c.data[0x08][5:21])
            classes[guid(c.data[0x05])] = {'name': utf16(c.data[0x06]), 'parent': parent,
                                           'concrete': c.data[0x0a] != b'\x00', 'props': props}
        for t in self.meta.objects.get(4, []):
            types[guid(t.data[0x05])] = t
        for cid, c in classes.items():
            if c['parent'] not in classes:
                self.errors.append('class %s: parent %s not defined' % (c['name'], c['parent']))
            for pid, p in c['props'].items():
                if p['type'] not in types:
                    self.errors.append('property %s.%s: type %s not defined' % (c['name'], p['name'], p['type']))
        for tid, t in types.items():
            for pid, val in t.data.items():
                if t.forms[pid] == 0x02:
                    key = guid(val[5:21])
                    if key not in (classes if struct.unpack_from('<H', val)[0] == 0 else types):
                        self.errors.append('type %s: reference %s not defined' % (utf16(t.data[6]), key))
            for tag, kpid, keys in t.weakvec.values():
                for k in keys:
                    if guid(k) not in types:
                        self.errors.append('type %s: member type %s not defined' % (utf16(t.data[6]), guid(k)))
        return classes, types

    def class_chain(self, clsid):
        chain, cid = [], clsid.lower()
        while cid in self.classes and cid not in [c[0] for c in chain]:
            chain.append((cid, self.classes[cid]))
            cid = self.classes[cid]['parent']
        return chain

    def prop_def(self, clsid, pid):
        for cid, c in self.class_chain(clsid):
            if pid in c['props']:
                return c['props'][pid]
        return None

    # ---- values through the stored type definitions ----
    def decode(self, type_id, raw):
        t = self.types.get(type_id)
        if t is None:
            return raw.hex()
        kind = TYPE_KINDS.get(t.clsid.lower()[9:13], '?')
        name = utf16(t.data[6])
        if name == 'AUID':
            return guid(raw[:16])
        if name == 'MobIDType':
            return bytes(raw[:32]).hex()
        if kind == 'int':
            size, signed = t.data[0x0f][0], t.data[0x10] != b'\x00'
            return int.from_bytes(raw[:size], 'little', signed=signed)
        if kind in ('rename', 'enum'):
            ref = guid(t.data[0x1e if kind == 'rename' else 0x14][5:21])
            return self.decode(ref, raw)
        if kind == 'extenum':
            return guid(raw[:16])
        if kind == 'string':
            return utf16(raw)
        if kind == 'record':
            tag, kpid, keys = t.weakvec[0x1c]
            names = bytes(t.data[0x1d]).decode('utf-16-le').split('\0')[:-1]
            out, off = {}, 0
            for member, key in zip(names, keys):
                size = self.size_of(guid(key))
                out[member] = self.decode(guid(key), raw[off:off + size])
                off += size
            return out
        if kind in ('fixed', 'varray', 'set'):
            elem = guid(t.data[0x17 if kind == 'fixed' else 0x19 if kind == 'varray' else 0x1a][5:21])
            if utf16(self.types[elem].data[6]) == 'aafCharacter':
                return bytes(raw).decode('utf-16-le').split('\0')[:-1]
            size = self.size_of(elem)
            return [self.decode(elem, raw[i:i + size]) for i in range(0, len(raw), size)]
        return bytes(raw).hex()

    def size_of(self, type_id):
        t = self.types[type_id]
        kind = TYPE_KINDS.get(t.clsid.lower()[9:13], '?')
        if kind == 'int':
            return t.data[0x0f][0]
        if kind in ('rename', 'enum'):
            return self.size_of(guid(t.data[0x1e if kind == 'rename' else 0x14][5:21]))
        if kind == 'extenum':
            return 16
        if kind == 'fixed':
            return struct.unpack('<I', t.data[0x18])[0] * self.size_of(guid(t.data[0x17][5:21]))
        if kind == 'record':
            return sum(self.size_of(guid(k)) for k in t.weakvec[0x1c][2])
        raise ValueError('no fixed size for ' + utf16(t.data[6]))

    def resolve_weak(self, raw):
        tag, kpid, ksz = struct.unpack_from('<HHB', raw, 0)
        key = raw[5:5 + ksz]
        node = self.root
        for pid in self.paths[tag]:
            node = node.objects.get(pid) if isinstance(node, Node) else None
            if node is None:
                return None
        for target in node if isinstance(node, list) else []:
            if target.data.get(kpid) == key:
                return target
        return None

    # ---- checks over the Header ----
    def check_required(self, node):
        chain = self.class_chain(node.clsid)
        if not chain:
            self.errors.append('%s: class %s not in the MetaDictionary' % (node.path, node.clsid))
            return
        if not chain[0][1]['concrete']:
            self.errors.append('%s: class %s is abstract' % (node.path, chain[0][1]['name']))
        for cid, c in chain:
            for pid, p in c['props'].items():
                if not p['optional'] and pid != 0x0101 and pid not in node.forms:
                    self.errors.append('%s: required %s.%s missing' % (node.path, c['name'], p['name']))
        for child in node.objects.values():
            for n in child if isinstance(child, list) else [child]:
                self.check_required(n)

    def to_json(self, node):
        out = {'class': self.classes.get(node.clsid.lower(), {}).get('name', node.clsid)}
        for pid, form in node.forms.items():
            p = self.prop_def(node.clsid, pid)
            name = p['name'] if p else '%04x' % pid
            if form == 0x82:
                out[name] = self.decode(p['type'], node.data[pid]) if p else node.data[pid].hex()
            elif form == 0x02:
                target = self.resolve_weak(node.data[pid])
                if target is None:
                    self.errors.append('%s: weak reference %s does not resolve' % (node.path, name))
                    out[name] = None
                else:
                    out[name] = utf16(target.data[0x1b02]) if 0x1b02 in target.data else node.data[pid][5:].hex()
            elif form == 0x22:
                out[name] = self.to_json(node.objects[pid]) if pid in node.objects else None
            elif form in (0x32, 0x3A):
                out[name] = [self.to_json(n) for n in node.objects.get(pid, [])]
        return out

    def check_source_references(self, mobs):
        slots = {}
        for m in mobs:
            slots[m['MobID']] = {s['SlotID'] for s in m.get('Slots', [])}

        def visit(seg, where):
            if seg is None:
                return
            if seg['class'] == 'SourceClip':
                mob, slot = seg.get('SourceID', '0' * 64), seg.get('SourceMobSlotID')
                if mob == '0' * 64:
                    if slot != 0:
                        self.errors.append(where + ': source clip without a mob names slot %r' % slot)
                elif mob not in slots or slot not in slots[mob]:
                    self.errors.append(where + ': source clip to %s slot %r does not resolve' % (mob, slot))
            for c in seg.get('Components', []):
                visit(c, where)

        for m in mobs:
            for s in m.get('Slots', []):
                visit(s.get('Segment'), '%s slot %s' % (m.get('Name'), s.get('SlotID')))


def main(filename):
    if not olefile.isOleFile(filename):
        print(json.dumps({'errors': ['not a compound file']}))
        return 1
    r = Reader(filename)
    header = None
    if r.header is not None:
        r.check_required(r.header)
        header = r.to_json(r.header)
        r.check_source_references(header.get('Content', {}).get('Mobs', []))
    print(json.dumps({'errors': r.errors, 'header': header,
                      'classes': len(r.classes), 'types': len(r.types)}, indent=1))
    return 0 if not r.errors else 1


if __name__ == '__main__':
    sys.exit(main(sys.argv[1]))
