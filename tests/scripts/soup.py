# Random tag soup for the hostile-input scripts: `python3 soup.py SEED SIZE [hostile]` writes
# SIZE bytes or so to standard output; the same seed gives the same document.
import random
import sys

names = ("HTML TITLE BODY H1 H2 H3 H4 H5 H6 H7 H8 P UL OL DL LI DD DT ADDRESS B CITE DFN DIR EM I "
         "KBD LISTING PLAINTEXT S SAMP STRIKE STRONG TT U VAR XMP CODE CENTER NOBR PRE WBR "
         "BLOCKQUOTE BR HR IMG FORM INPUT ISINDEX SELECT OPTION TABLE TR TD TH MENU A ! X").split()

LEAVES = set("BR HR IMG INPUT ISINDEX WBR !".split())

def soup(r, size, hostile):
    """Tags with parameters, words, white space and escapes, mostly well nested so that the
    run reaches the layout; `hostile` adds stray end tags and unknown escapes, which end it."""
    parts, n, open_tags = [], 0, []
    while n < size:
        k = r.random()
        if k < 0.2 or (k < 0.3 and not open_tags):
            name = r.choice(names)
            params = ""
            for _ in range(r.choice((0, 0, 1, 3))):
                params += r.choice((" HREF=", " ALIGN=", " align=", " x=", " ")) + \
                          r.choice(("CENTER", "right", "left", "http://a.b/", '"q q"', "", "v"))
            parts.append("<" + (name.lower() if r.random() < 0.3 else name) + params + ">")
            if name not in LEAVES:
                open_tags.append(name)
        elif k < 0.3:
            # Mostly the innermost block; now and then an outer one, which backtracks.
            name = open_tags[-1] if r.random() < 0.9 else r.choice(open_tags)
            del open_tags[len(open_tags) - 1 - open_tags[::-1].index(name):]
            parts.append("</" + name + ">")
        elif k < 0.7:
            parts.append("".join(r.choice("abcdefghij\xc4\xe9\x01\t") for _ in range(r.randrange(1, 40))))
        elif k < 0.95:
            parts.append(r.choice((" ", "\r\n", "\n", "\r", "  \n ", "\n\n")))
        elif hostile and k < 0.952:
            parts.append(r.choice(("</" + r.choice(names) + ">", "&nbsp;", "&unclosed")))
        else:
            parts.append(r.choice(("&lt;", "&GT;", "&amp;", "&Amp;", "< x\ny>", ">", "\0")))
        n += len(parts[-1])
    return "".join(parts).encode("latin-1")


if __name__ == "__main__":
    seed, size = int(sys.argv[1]), int(sys.argv[2])
    sys.stdout.buffer.write(soup(random.Random(seed), size, len(sys.argv) > 3))
