#!/usr/bin/env python3
"""Writes the two character tables of today's pages (reader/modern/):
  NamedRefs.inc  every named character reference of HTML, sorted by name, from
                 html.entities.html5 (the names without ";" are the ones HTML accepts so);
  CodePage.inc   for each character beyond ASCII that has one, what the page stores for it:
                 its code page 437 byte, else its letters without their marks (the canonical,
                 then the compatibility decomposition, from unicodedata), else a short
                 transliteration of common punctuation. A character missing here is "?".
Run it from the top of the tree: tools/make-char-tables.py. The output is committed; the
Python version that made it is named in each file."""
import html.entities
import sys
import unicodedata
from pathlib import Path

OUT = Path(__file__).resolve().parent.parent / "reader" / "modern"

# Code page 437 above 127, by byte. Bytes below 32 and 127 hold symbols on the screen but are
# control characters in a file, so they are never stored for a character.
CP437 = {ch: 128 + i for i, ch in enumerate(bytes(range(128, 256)).decode("cp437"))}

# Common punctuation and symbols that neither code page 437 nor a decomposition gives.
TRANSLIT = {
    0x00A9: "(C)", 0x00AE: "(R)", 0x2122: "(TM)", 0x2120: "(SM)", 0x2117: "(P)",
    0x00AD: "", 0x200B: "", 0x200C: "", 0x200D: "", 0x2060: "", 0xFEFF: "", 0x200E: "",
    0x200F: "", 0x202A: "", 0x202B: "", 0x202C: "", 0x202D: "", 0x202E: "", 0x2061: "",
    0x2062: "", 0x2063: "", 0x2064: "",
    0x2010: "-", 0x2011: "-", 0x2012: "-", 0x2013: "-", 0x2014: "--", 0x2015: "--",
    0x2212: "-", 0x2043: "-", 0x2E3A: "--", 0x2E3B: "---", 0xFE58: "-", 0xFE63: "-",
    0x2018: "'", 0x2019: "'", 0x201A: ",", 0x201B: "'", 0x2032: "'", 0x2035: "'",
    0x201C: '"', 0x201D: '"', 0x201E: ',,', 0x201F: '"', 0x2033: '"', 0x2036: '"',
    0x2039: "<", 0x203A: ">", 0x2026: "...", 0x2025: "..", 0x22EF: "...",
    0x2022: "*", 0x2023: ">", 0x2043: "-", 0x25E6: "o", 0x2219: chr(0x2219), 0x25CF: "*",
    0x25CB: "o", 0x25AA: chr(0x25A0), 0x25AB: chr(0x25A0), 0x25A1: "[]", 0x2713: "v",
    0x2714: "v", 0x2717: "x", 0x2718: "x", 0x2020: "+", 0x2021: "++", 0x2030: "0/00",
    0x2031: "0/000", 0x00B6: "", 0x00A7: "S", 0x2116: "No", 0x2103: "C", 0x2109: "F",
    0x00D7: "x", 0x2044: "/", 0x2215: "/", 0x2216: "\\", 0x2217: "*", 0x2223: "|",
    0x2190: "<-", 0x2192: "->", 0x2191: "^", 0x2193: "v", 0x2194: "<->", 0x21D0: "<=",
    0x21D2: "=>", 0x21D4: "<=>", 0x21A9: "<-", 0x21AA: "->", 0x27F5: "<--", 0x27F6: "-->",
    0x2260: "/=", 0x2261: chr(0x2261), 0x2243: "~", 0x223C: "~", 0x2245: "~=", 0x2026: "...",
    0x00A6: "|", 0x00A4: "$", 0x20AC: "EUR", 0x00B8: ",", 0x00A8: '"', 0x00AF: "-",
    0x00B4: "'", 0x02C6: "^", 0x02DC: "~", 0x02BC: "'", 0x02C8: "'", 0x2027: chr(0x00B7),
    0x00B9: "1", 0x00B3: "3", 0x00BE: "3/4", 0x2153: "1/3", 0x2154: "2/3", 0x215B: "1/8",
    0x2002: " ", 0x2003: " ", 0x2004: " ", 0x2005: " ", 0x2006: " ", 0x2007: " ",
    0x2008: " ", 0x2009: " ", 0x200A: " ", 0x202F: " ", 0x205F: " ", 0x3000: " ",
    0x2028: " ", 0x2029: " ", 0x1680: " ", 0x0085: " ",
    0x2039: "<", 0x27E8: "<", 0x27E9: ">", 0x2329: "<", 0x232A: ">", 0x3008: "<", 0x3009: ">",
    0x2264: chr(0x2264), 0x226A: "<<", 0x226B: ">>", 0x2227: "^", 0x2228: "v", 0x00F8: "o",
    0x00D8: "O", 0x0111: "d", 0x0110: "D", 0x0142: "l", 0x0141: "L", 0x0131: "i", 0x00DE: "Th",
    0x00FE: "th", 0x00F0: "d", 0x00D0: "D", 0x0153: "oe", 0x0152: "OE", 0x0127: "h",
    0x0126: "H", 0x0138: "q", 0x014B: "ng", 0x014A: "NG", 0x017F: "s", 0x1E9E: "SS",
    0x0192: chr(0x0192), 0x2032: "'", 0x2117: "(P)", 0x2105: "c/o", 0x2070: "0",
    0x2074: "4", 0x2075: "5", 0x2076: "6", 0x2077: "7", 0x2078: "8", 0x2079: "9",
    0x2080: "0", 0x2081: "1", 0x2082: "2", 0x2083: "3", 0x2084: "4", 0x2085: "5",
    0x2086: "6", 0x2087: "7", 0x2088: "8", 0x2089: "9", 0x2196: "\\", 0x2197: "/",
    0x2198: "\\", 0x2199: "/", 0x21B5: "<-", 0x23CE: "<-", 0x2325: "Alt", 0x2318: "Cmd",
    0x2303: "^", 0x21E7: "Shift", 0x232B: "<x", 0x2326: "x>", 0x2423: "_", 0x2302: "^",
    # Greek letters that code page 437 draws with the glyph of a letter it holds.
    0x03B2: chr(0x00DF), 0x03BC: chr(0x00B5),
}


def stored(text):
    """The bytes of a text of characters that ASCII or code page 437 holds, or None."""
    out = []
    for ch in text:
        c = ord(ch)
        if 32 <= c < 127:
            out.append(c)
        elif ch in CP437:
            out.append(CP437[ch])
        else:
            return None
    return bytes(out)


def without_marks(text):
    return "".join(ch for ch in text if unicodedata.category(ch) not in ("Mn", "Mc", "Me"))


def box_light(ch):
    """A heavy, rounded or dashed box character as the light one of its shape."""
    try:
        name = unicodedata.name(ch)
    except ValueError:
        return None
    if not name.startswith("BOX DRAWINGS "):
        return None
    for a, b in (("HEAVY", "LIGHT"), (" ARC", ""), (" TRIPLE DASH", ""),
                 (" QUADRUPLE DASH", ""), (" DOUBLE DASH", "")):
        name = name.replace(a, b)
    try:
        light = unicodedata.lookup(name)
    except KeyError:
        return None
    return stored(light)


def mapping(c):
    ch = chr(c)
    if ch in CP437:
        return bytes([CP437[ch]])
    if c in TRANSLIT:
        return stored(TRANSLIT[c])
    if 0xD800 <= c < 0xE000:
        return None
    if unicodedata.category(ch) in ("Mn", "Me"):
        return b""  # a mark on its own leaves nothing
    for form in ("NFD", "NFKD"):
        dec = unicodedata.normalize(form, ch)
        if dec != ch:
            base = without_marks(dec)
            if base and len(base) <= 4:
                got = stored(base)
                if got is not None:
                    return got
            whole = stored(dec)
            if whole is not None and len(whole) <= 4:
                return whole
    return box_light(ch)


def c_string(data):
    return '"' + "".join(chr(b) if 32 <= b < 127 and chr(b) not in '"\\?' else "\\%03o" % b
                         for b in data) + '"'


def main():
    stamp = "// Made by tools/make-char-tables.py (Python %d.%d, Unicode %s); do not edit.\n" % (
        sys.version_info[0], sys.version_info[1], unicodedata.unidata_version)
    refs = sorted(html.entities.html5.items())
    lines = [stamp, "// Name (without the \"&\"), then the one or two characters it stands for.\n"]
    for name, value in refs:
        cps = [ord(ch) for ch in value] + [0]
        lines.append('{"%s", 0x%X, 0x%X},\n' % (name, cps[0], cps[1]))
    (OUT / "NamedRefs.inc").write_text("".join(lines))

    rows = [stamp, "// Character, then the bytes stored for it (none for a character that\n"
                   "// leaves nothing), ordered by character.\n"]
    count = 0
    for c in range(0x80, 0x20000):
        got = mapping(c)
        if got is None or (len(got) == 1 and got[0] == ord("?") and c != ord("?")):
            continue
        assert len(got) <= 7, (hex(c), got)
        rows.append("{0x%X, %d, %s},\n" % (c, len(got), c_string(got)))
        count += 1
    (OUT / "CodePage.inc").write_text("".join(rows))
    print("NamedRefs.inc: %d names; CodePage.inc: %d characters" % (len(refs), count))


main()
