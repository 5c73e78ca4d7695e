#!/usr/bin/env python3
"""Writes a copy of a bundled Inter face whose digits are its tabular figures.

Qt 6.4 cannot switch on a font's OpenType features, and Inter's default digits are proportional, so
texts that must keep digits of equal width (times, versions) use this copy. The character map sends
"0"-"9" to the glyphs of Inter's own "tnum" feature, and the family is renamed "Inter Tabular" so the
copy never stands in for Inter itself. Everything else is Inter's, unchanged (OFL 1.1 allows
modified versions; Inter reserves no font name).

Usage: make-tabular-digits-font.py resources/Fonts/Inter-Regular.otf resources/Fonts/InterTabular-Regular.otf
"""
import struct
import sys

FAMILY = "Inter"
NEW_FAMILY = "Inter Tabular"
POSTSCRIPT_PREFIX = "InterTabular"


def read_tables(data):
    count = struct.unpack(">H", data[4:6])[0]
    tables = {}
    for i in range(count):
        tag, _checksum, offset, length = struct.unpack(">4sIII", data[12 + 16 * i : 28 + 16 * i])
        tables[tag.decode("latin-1")] = data[offset : offset + length]
    return tables


def coverage(table, offset):
    fmt = struct.unpack(">H", table[offset : offset + 2])[0]
    glyphs = []
    if fmt == 1:
        count = struct.unpack(">H", table[offset + 2 : offset + 4])[0]
        glyphs = list(struct.unpack(">%dH" % count, table[offset + 4 : offset + 4 + 2 * count]))
    elif fmt == 2:
        count = struct.unpack(">H", table[offset + 2 : offset + 4])[0]
        for i in range(count):
            start, end, _index = struct.unpack(">HHH", table[offset + 4 + 6 * i : offset + 10 + 6 * i])
            glyphs.extend(range(start, end + 1))
    return glyphs


def single_substitutions(gsub, feature_tag):
    """Glyph to glyph, from every single-substitution lookup of the feature."""
    _version, script_list, feature_list, lookup_list = struct.unpack(">IHHH", gsub[0:10])
    lookups = set()
    count = struct.unpack(">H", gsub[feature_list : feature_list + 2])[0]
    for i in range(count):
        record = feature_list + 2 + 6 * i
        tag, offset = struct.unpack(">4sH", gsub[record : record + 6])
        if tag.decode("latin-1") != feature_tag:
            continue
        feature = feature_list + offset
        lookup_count = struct.unpack(">H", gsub[feature + 2 : feature + 4])[0]
        lookups.update(struct.unpack(">%dH" % lookup_count, gsub[feature + 4 : feature + 4 + 2 * lookup_count]))
    mapping = {}
    for index in sorted(lookups):
        lookup = lookup_list + struct.unpack(">H", gsub[lookup_list + 2 + 2 * index : lookup_list + 4 + 2 * index])[0]
        kind, _flag, sub_count = struct.unpack(">HHH", gsub[lookup : lookup + 6])
        for k in range(sub_count):
            sub = lookup + struct.unpack(">H", gsub[lookup + 6 + 2 * k : lookup + 8 + 2 * k])[0]
            sub_kind = kind
            if kind == 7:  # extension: the real subtable is further on
                sub_kind, extension = struct.unpack(">HI", gsub[sub + 2 : sub + 8])
                sub = sub + extension
            if sub_kind != 1:
                continue
            fmt, cover = struct.unpack(">HH", gsub[sub : sub + 4])
            glyphs = coverage(gsub, sub + cover)
            if fmt == 1:
                delta = struct.unpack(">h", gsub[sub + 4 : sub + 6])[0]
                for glyph in glyphs:
                    mapping.setdefault(glyph, (glyph + delta) & 0xFFFF)
            else:
                count = struct.unpack(">H", gsub[sub + 4 : sub + 6])[0]
                targets = struct.unpack(">%dH" % count, gsub[sub + 6 : sub + 6 + 2 * count])
                for glyph, target in zip(glyphs, targets):
                    mapping.setdefault(glyph, target)
    return mapping


def character_map(cmap):
    """Code point to glyph, from the format 4 and format 12 subtables."""
    mapping = {}
    count = struct.unpack(">H", cmap[2:4])[0]
    for i in range(count):
        _platform, _encoding, offset = struct.unpack(">HHI", cmap[4 + 8 * i : 12 + 8 * i])
        fmt = struct.unpack(">H", cmap[offset : offset + 2])[0]
        if fmt == 4:
            seg2 = struct.unpack(">H", cmap[offset + 6 : offset + 8])[0]
            segs = seg2 // 2
            ends = struct.unpack(">%dH" % segs, cmap[offset + 14 : offset + 14 + seg2])
            starts = struct.unpack(">%dH" % segs, cmap[offset + 16 + seg2 : offset + 16 + 2 * seg2])
            deltas = struct.unpack(">%dh" % segs, cmap[offset + 16 + 2 * seg2 : offset + 16 + 3 * seg2])
            ranges_at = offset + 16 + 3 * seg2
            ranges = struct.unpack(">%dH" % segs, cmap[ranges_at : ranges_at + seg2])
            for s in range(segs):
                for code in range(starts[s], ends[s] + 1):
                    if code == 0xFFFF:
                        continue
                    if ranges[s] == 0:
                        glyph = (code + deltas[s]) & 0xFFFF
                    else:
                        at = ranges_at + 2 * s + ranges[s] + 2 * (code - starts[s])
                        glyph = struct.unpack(">H", cmap[at : at + 2])[0]
                        glyph = (glyph + deltas[s]) & 0xFFFF if glyph else 0
                    if glyph:
                        mapping.setdefault(code, glyph)
        elif fmt == 12:
            groups = struct.unpack(">I", cmap[offset + 12 : offset + 16])[0]
            for g in range(groups):
                start, end, glyph = struct.unpack(">III", cmap[offset + 16 + 12 * g : offset + 28 + 12 * g])
                for code in range(start, end + 1):
                    mapping.setdefault(code, glyph + code - start)
    return mapping


def format4(mapping):
    codes = sorted(c for c in mapping if c < 0xFFFF)
    segments = []  # (start, end, delta)
    for code in codes:
        delta = (mapping[code] - code) & 0xFFFF
        if segments and segments[-1][1] == code - 1 and segments[-1][2] == delta:
            segments[-1][1] = code
        else:
            segments.append([code, code, delta])
    segments.append([0xFFFF, 0xFFFF, 1])
    count = len(segments)
    search = 2 ** (count.bit_length() - 1)
    body = struct.pack(">HHHH", 2 * count, 2 * search, search.bit_length() - 1, 2 * count - 2 * search)
    body += struct.pack(">%dH" % count, *[s[1] for s in segments]) + b"\0\0"
    body += struct.pack(">%dH" % count, *[s[0] for s in segments])
    body += struct.pack(">%dH" % count, *[s[2] for s in segments])
    body += b"\0\0" * count
    return struct.pack(">HHH", 4, 6 + len(body), 0) + body


def format12(mapping):
    groups = []
    for code in sorted(mapping):
        glyph = mapping[code]
        if groups and groups[-1][1] == code - 1 and groups[-1][2] + code - groups[-1][0] == glyph:
            groups[-1][1] = code
        else:
            groups.append([code, code, glyph])
    body = b"".join(struct.pack(">III", *g) for g in groups)
    return struct.pack(">HHIII", 12, 0, 16 + len(body), 0, len(groups)) + body


def build_cmap(mapping):
    small = format4(mapping)
    large = format12(mapping)
    records = [(0, 3, 0), (0, 4, 1), (3, 1, 0), (3, 10, 1)]
    header = struct.pack(">HH", 0, len(records))
    start = 4 + 8 * len(records)
    offsets = [start, start + len(small)]
    header += b"".join(struct.pack(">HHI", p, e, offsets[which]) for p, e, which in records)
    return header + small + large


def renamed(name_id, text):
    if name_id in (1, 3, 4, 16, 18, 21) and text.startswith(FAMILY):
        return NEW_FAMILY + text[len(FAMILY):]
    if name_id == 6 and text.startswith(FAMILY + "-"):
        return POSTSCRIPT_PREFIX + text[len(FAMILY):]
    return text


def build_name(name):
    _fmt, count, storage = struct.unpack(">HHH", name[0:6])
    records = []
    for i in range(count):
        platform, encoding, language, name_id, length, offset = struct.unpack(
            ">HHHHHH", name[6 + 12 * i : 18 + 12 * i])
        raw = name[storage + offset : storage + offset + length]
        if platform in (0, 3):
            raw = renamed(name_id, raw.decode("utf-16-be")).encode("utf-16-be")
        elif platform == 1 and encoding == 0:
            raw = renamed(name_id, raw.decode("mac-roman")).encode("mac-roman")
        records.append((platform, encoding, language, name_id, raw))
    strings = b""
    out = b""
    for platform, encoding, language, name_id, raw in records:
        out += struct.pack(">HHHHHH", platform, encoding, language, name_id, len(raw), len(strings))
        strings += raw
    return struct.pack(">HHH", 0, len(records), 6 + 12 * len(records)) + out + strings


def checksum(data):
    data += b"\0" * (-len(data) % 4)
    return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF


def write_font(path, flavour, tables):
    tags = sorted(tables)
    count = len(tags)
    search = 2 ** (count.bit_length() - 1)
    header = flavour + struct.pack(">HHHH", count, 16 * search, search.bit_length() - 1, 16 * count - 16 * search)
    offset = 12 + 16 * count
    directory = b""
    body = b""
    head_at = None
    for tag in tags:
        data = tables[tag]
        if tag == "head":
            data = data[:8] + b"\0\0\0\0" + data[12:]
            head_at = offset + len(body)
        directory += struct.pack(">4sIII", tag.encode("latin-1"), checksum(data), offset + len(body), len(data))
        body += data + b"\0" * (-len(data) % 4)
    font = bytearray(header + directory + body)
    adjustment = (0xB1B0AFBA - checksum(bytes(font))) & 0xFFFFFFFF
    font[head_at + 8 : head_at + 12] = struct.pack(">I", adjustment)
    with open(path, "wb") as out:
        out.write(font)


def main(source, target):
    data = open(source, "rb").read()
    tables = read_tables(data)
    mapping = character_map(tables["cmap"])
    tabular = single_substitutions(tables["GSUB"], "tnum")
    for digit in range(0x30, 0x3A):
        glyph = mapping[digit]
        if glyph not in tabular:
            sys.exit("no tabular figure for %r" % chr(digit))
        mapping[digit] = tabular[glyph]
    tables["cmap"] = build_cmap(mapping)
    tables["name"] = build_name(tables["name"])
    write_font(target, data[0:4], tables)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
