"""keldata's data dictionary (keldata/data/dicom.dic), read to check the rows of the tables: every
row's tag must be known, with the row's keyword and a VR that the row's element class accepts."""

import re

from .errors import SchemaError

TAG_RE = re.compile(r'^\(([0-9A-Fx]{4}),([0-9A-Fx]{4})\)$')


class Entry:
    __slots__ = ('vr', 'vm', 'retired', 'keyword')

    def __init__(self, vr, vm, retired, keyword):
        self.vr = vr
        self.vm = vm
        self.retired = retired
        self.keyword = keyword


class Dictionary:
    def __init__(self, path):
        self.path = path
        self.exact = {}           # (group, element) -> Entry
        self.repeating = []       # (value, mask, Entry) of the entries with 'x' digits
        self.by_keyword = {}      # keyword -> (group, element) of the exact entries
        self._read(path)

    def _read(self, path):
        try:
            with open(path, encoding='ascii') as f:
                lines = f.read().splitlines()
        except (OSError, UnicodeDecodeError) as e:
            raise SchemaError('%s: error: cannot read the data dictionary: %s' % (path, e))
        for number, line in enumerate(lines, 1):
            text = line.strip()
            if not text or text.startswith('#'):
                continue
            fields = text.split()
            m = TAG_RE.match(fields[0]) if len(fields) == 5 else None
            if not m:
                raise SchemaError('%s:%d: error: malformed dictionary entry' % (path, number))
            entry = Entry(fields[1], fields[2], fields[3] == 'R', None if fields[4] == '-' else fields[4])
            text_tag = m.group(1) + m.group(2)
            if 'x' in text_tag:
                value = int(text_tag.replace('x', '0'), 16)
                mask = int(''.join('0' if c == 'x' else 'F' for c in text_tag), 16)
                self.repeating.append((value, mask, entry))
            else:
                tag = (int(m.group(1), 16), int(m.group(2), 16))
                self.exact[tag] = entry
                if entry.keyword:
                    self.by_keyword.setdefault(entry.keyword, tag)

    def find(self, tag):
        """The entry of a tag; repeating groups (60xx) match their even groups only."""
        entry = self.exact.get(tag)
        if entry is not None:
            return entry
        key = (tag[0] << 16) | tag[1]
        if tag[0] & 1:
            return None
        for value, mask, entry in self.repeating:
            if key & mask == value:
                return entry
        return None
