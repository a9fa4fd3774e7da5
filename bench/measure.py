#!/usr/bin/env python3
"""The steps of bench/run.sh, each run in bench/data/, its figures kept in bench/out/STEP.json:

  measure.py main BREVANT HELPER        mixed 100 MB: brevant, brevant -x, brevant -e, wc -w, links2 -dump
  measure.py scale BREVANT HELPER       mixed 10, 100 and 1000 MB: cost per MB
  measure.py pages BREVANT HELPER       the pages in pages/, each in its own process, beside cat
  measure.py instructions BREVANT       callgrind: instructions per input byte, by stage
  measure.py report DOC                 the table (bench/out/results.md, and in DOC between
                                        its markers), the targets, the chart's data
"""
import json
import os
import re
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import interleave  # noqa: E402

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "out")
MB = 1048576.0
SEED = 20261225


def output_name(source):
    """The text file Brevant writes beside SOURCE: its name upper-cased, extension .TXT."""
    folder, name = os.path.split(source)
    return os.path.join(folder, os.path.splitext(name)[0].upper() + ".TXT")


def progress(label):
    def report(done, total):
        print("  %s: round %d of %d (load %.2f)" % (label, done, total, os.getloadavg()[0]),
              file=sys.stderr, flush=True)
    return report


def save(step, figures):
    figures["load"] = os.getloadavg()
    figures["when"] = time.strftime("%Y-%m-%d %H:%M")
    with open(os.path.join(OUT, step + ".json"), "w") as f:
        json.dump(figures, f, indent=1)


def load(step):
    path = os.path.join(OUT, step + ".json")
    if not os.path.exists(path):
        return None
    with open(path) as f:
        return json.load(f)


def step_main(exe, helper):
    doc = "mixed-100mb.htm"
    commands = [
        interleave.Command([exe, doc], remove=[output_name(doc)], label="brevant DOC"),
        interleave.Command([exe, "-x", doc], label="brevant -x DOC"),
        interleave.Command([exe, "-e", doc], remove=[output_name(doc)], label="brevant -e DOC"),
        interleave.Command(["wc", "-w", doc], label="wc -w DOC"),
        interleave.Command(["links2", "-dump", doc], label="links2 -dump DOC"),
    ]
    runs = 11
    load_before = os.getloadavg()
    touch = interleave.measure(commands, runs, warmup=1, seed=SEED, helper=helper,
                               progress=progress("mixed 100 MB"))
    exe_run = subprocess.run([exe, doc], stdout=subprocess.DEVNULL)
    assert exe_run.returncode == 0
    save("main", {
        "bytes": os.path.getsize(doc), "text_bytes": os.path.getsize(output_name(doc)),
        "runs": runs, "pretouch_mb": touch, "load_before": load_before,
        "commands": [dict(label=c.label, **c.result()) for c in commands],
    })


def step_scale(exe, helper):
    sizes = (10, 100, 1000)
    docs = ["mixed-%dmb.htm" % mb for mb in sizes]
    commands = [interleave.Command([exe, d], remove=[output_name(d)], label=d) for d in docs]
    runs = 7
    load_before = os.getloadavg()
    touch = interleave.measure(commands, runs, warmup=1, seed=SEED + 1, helper=helper,
                               progress=progress("10 MB to 1 GB"))
    for d in docs:
        if os.path.exists(output_name(d)):
            os.unlink(output_name(d))
    save("scale", {
        "runs": runs, "pretouch_mb": touch, "load_before": load_before,
        "sizes": [dict(mb=mb, bytes=os.path.getsize(d), **c.result())
                  for mb, d, c in zip(sizes, docs, commands)],
    })


def step_pages(exe, helper):
    folder = "pages"
    pages = sorted(p for p in os.listdir(folder) if p.endswith(".htm"))
    pages = [os.path.join(folder, p) for p in pages]
    brevant = [interleave.Command([exe, p], remove=[output_name(p)], may_fail=True, label=p)
               for p in pages]
    cat = [interleave.Command(["cat", p], label=p) for p in pages]
    runs = 5
    load_before = os.getloadavg()
    touch = interleave.measure(brevant + cat, runs, warmup=1, seed=SEED + 2, helper=helper,
                               progress=progress("%d pages" % len(pages)))
    rows = []
    for p, b, c in zip(pages, brevant, cat):
        rb, rc = b.result(), c.result()
        rows.append({"page": p, "bytes": os.path.getsize(p), "brevant": rb["wall"],
                     "brevant_peak_kb": rb["peak_kb"], "statuses": rb["statuses"],
                     "cat": rc["wall"]})
    for p in pages:
        if os.path.exists(output_name(p)):
            os.unlink(output_name(p))
    save("pages", {"runs": runs, "pretouch_mb": touch, "load_before": load_before,
                   "pages": rows})


def callgrind(argv):
    done = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"] + argv,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    found = re.search(r"Collected : (\d+)", done.stderr)
    if done.returncode != 0 or not found:
        sys.exit("callgrind failed on %s:\n%s" % (" ".join(argv), done.stderr))
    return int(found.group(1))


def step_instructions(exe):
    mixed, default = "mixed-10mb.htm", "doc-1mb.htm"
    figures = {
        "mixed_bytes": os.path.getsize(mixed),
        "mixed_load": callgrind([exe, "-x", mixed]),
        "mixed_whole": callgrind([exe, mixed]),
        "default_bytes": os.path.getsize(default),
        "default_whole": callgrind([exe, default]),
    }
    for d in (mixed, default):
        os.unlink(output_name(d))
    save("instructions", figures)


def step_report(doc):
    main, scale, pages, ins = load("main"), load("scale"), load("pages"), load("instructions")
    lines, checks = [], []

    def check(ok, text):
        checks.append("- %s: %s" % ("met" if ok else "**NOT met**", text))

    def loads(figures):
        return "load %.1f before, %.1f after" % (figures["load_before"][0], figures["load"][0])

    if main:
        b = main["bytes"]
        by = {c["label"]: c for c in main["commands"]}
        l2, wc = by["links2 -dump DOC"]["wall"], by["wc -w DOC"]["wall"]
        lines += [
            "One thread, mixed profile, 100 MB (`brevant-gendoc 100 FILE mixed`; the text file "
            "is %.2fx the input): medians of %d shuffled rounds, %d MB touched before each run "
            "(%s, %s)." % (main["text_bytes"] / b, main["runs"], main["pretouch_mb"],
                           main["when"], loads(main)),
            "",
            "| command | wall s | middle half | user+sys s | MB/s | peak MB | peak / input | / links2 | / wc -w |",
            "|---|---:|---:|---:|---:|---:|---:|---:|---:|",
        ]
        for c in main["commands"]:
            lines.append("| `%s` | %.3f | %.3f-%.3f | %.3f | %.0f | %.1f | %.2f | 1/%.1f | %.2f |" % (
                c["label"], c["wall"], c["wall_q1"], c["wall_q3"], c["cpu"], b / MB / c["wall"],
                c["peak_kb"] / 1024.0, c["peak_kb"] * 1024.0 / b, l2 / c["wall"], c["wall"] / wc))
        lines.append("")
        conv = by["brevant DOC"]
        check(conv["wall"] <= l2 / 20, "mixed 100 MB in %.3f s: at most 1/20 of links2's %.3f s "
              "(it is 1/%.1f)" % (conv["wall"], l2, l2 / conv["wall"]))
        check(conv["wall"] <= 0.6 * wc, "mixed 100 MB in %.3f s: at most 0.6 of wc -w's %.3f s "
              "(it is %.2f)" % (conv["wall"], wc, conv["wall"] / wc))
        if "brevant -e DOC" in by:
            todays = by["brevant -e DOC"]
            check(todays["wall"] <= 1.3 * conv["wall"], "mixed 100 MB with -e in %.3f s: at most 1.3x "
                  "the default's %.3f s (it is %.2fx)" % (todays["wall"], conv["wall"], todays["wall"] / conv["wall"]))
        check(conv["peak_kb"] * 1024.0 <= 1.5 * b, "mixed 100 MB: peak %.1f MB, at most 1.5x the "
              "input (it is %.2fx)" % (conv["peak_kb"] / 1024.0, conv["peak_kb"] * 1024.0 / b))

    if scale:
        lines += [
            "Cost per MB, `brevant DOC` on mixed documents of 10 MB to 1 GB in the same rounds "
            "(medians of %d; %d MB touched before each run; %s):" % (
                scale["runs"], scale["pretouch_mb"], loads(scale)),
            "",
            "| size | wall s | middle half | user+sys s | ms per MB | peak MB | peak / input |",
            "|---|---:|---:|---:|---:|---:|---:|",
        ]
        for s in scale["sizes"]:
            mb = s["bytes"] / MB
            lines.append("| %d MB | %.3f | %.3f-%.3f | %.3f | %.2f | %.1f | %.2f |" % (
                s["mb"], s["wall"], s["wall_q1"], s["wall_q3"], s["cpu"], 1000 * s["wall"] / mb,
                s["peak_kb"] / 1024.0, s["peak_kb"] * 1024.0 / s["bytes"]))
        first, last = scale["sizes"][0], scale["sizes"][-1]
        ratio = (last["wall"] / last["bytes"]) / (first["wall"] / first["bytes"])
        lines += ["", "Largest to smallest, per MB: %.2fx." % ratio, ""]
        check(ratio <= 1.2, "cost per MB flat: 1 GB's per MB %.2fx that of 10 MB (at most 1.2x)"
              % ratio)

    if pages:
        rows = pages["pages"]
        n = len(rows)
        stopped = [r for r in rows if r["statuses"] != [0]]
        odd = [r for r in rows if any(s not in (0, 1) for s in r["statuses"])]
        ms_b = 1000 * statistics.mean(r["brevant"] for r in rows)
        ms_c = 1000 * statistics.mean(r["cat"] for r in rows)
        total = sum(r["bytes"] for r in rows)
        lines += [
            "Real pages: %d HTML files that Debian packages install under /usr/share/doc (%.1f MB, "
            "median %.1f KB), each in its own process, `brevant PAGE` (text file written) and "
            "`cat PAGE > /dev/null` in the same shuffled rounds (medians of %d per page, then the "
            "mean over pages; %d MB touched before each run; %s):" % (
                n, total / MB, statistics.median(r["bytes"] for r in rows) / 1024.0,
                pages["runs"], pages["pretouch_mb"], loads(pages)),
            "",
            "| command | ms per page | median page ms | slowest page ms | pages stopped with an error |",
            "|---|---:|---:|---:|---:|",
            "| `brevant PAGE` | %.2f | %.2f | %.1f | %d of %d |" % (
                ms_b, 1000 * statistics.median(r["brevant"] for r in rows),
                1000 * max(r["brevant"] for r in rows), len(stopped), n),
            "| `cat PAGE` | %.2f | %.2f | %.1f | |" % (
                ms_c, 1000 * statistics.median(r["cat"] for r in rows),
                1000 * max(r["cat"] for r in rows)),
            "",
            "A page that Brevant stops on (an escape such as `&nbsp;`, a stray `&`: status 1 by "
            "design) is timed all the same, up to where it stops.%s" % (
                " Pages that ended otherwise (status other than 0 or 1): %s." %
                ", ".join("%s %s" % (r["page"], r["statuses"]) for r in odd) if odd else ""),
            "",
        ]
        allowed = ms_c * 2.5 / 1.4
        check(ms_b <= allowed, "real pages: %.2f ms a page, at most 2.5/1.4 of cat's %.2f ms "
              "(%.2f ms)" % (ms_b, ms_c, allowed))

    if ins:
        mb_, mw = ins["mixed_bytes"], ins["mixed_whole"]
        ml = ins["mixed_load"]
        lines += [
            "callgrind instructions per input byte (deterministic: the figure to compare "
            "between versions):",
            "",
            "| document | stage | instructions | per input byte |",
            "|---|---|---:|---:|",
            "| mixed 10 MB | load (`brevant -x DOC`) | %d | %.2f |" % (ml, ml / mb_),
            "| mixed 10 MB | render and write (the difference) | %d | %.2f |" % (mw - ml,
                                                                             (mw - ml) / mb_),
            "| mixed 10 MB | whole conversion (`brevant DOC`) | %d | %.2f |" % (mw, mw / mb_),
            "| default 1 MB | whole conversion (`brevant DOC`) | %d | %.2f |" % (
                ins["default_whole"], ins["default_whole"] / ins["default_bytes"]),
            "",
        ]
        check(mw <= 15 * mb_, "mixed: %.2f instructions per input byte, at most 15" % (mw / mb_))

    text = "\n".join(lines + ["Targets:", ""] + checks)
    print(text)
    with open(os.path.join(OUT, "results.md"), "w") as f:
        f.write(text + "\n")
    if doc and os.path.exists(doc):
        begin, end = "<!-- figures of bench/run.sh -->", "<!-- end of figures -->"
        page = open(doc).read()
        if begin in page and end in page:
            head, rest = page.split(begin, 1)
            tail = rest.split(end, 1)[1]
            with open(doc, "w") as f:
                f.write(head + begin + "\n" + text + "\n" + end + tail)
    chart = os.path.join(OUT, "chart.dat")
    if os.path.exists(chart):
        os.unlink(chart)
    if main and scale:
        with open(chart, "w") as f:
            f.write("# command MB/s (mixed 100 MB)\n")
            for c in main["commands"]:
                f.write("\"%s\" %.1f\n" % (c["label"].replace(" DOC", ""),
                                            main["bytes"] / MB / c["wall"]))
            f.write("\n\n# size ms-per-MB\n")
            for s in scale["sizes"]:
                f.write("\"%d MB\" %.3f\n" % (s["mb"], 1000 * s["wall"] / (s["bytes"] / MB)))


def main():
    step = sys.argv[1]
    if step == "main":
        step_main(sys.argv[2], sys.argv[3])
    elif step == "scale":
        step_scale(sys.argv[2], sys.argv[3])
    elif step == "pages":
        step_pages(sys.argv[2], sys.argv[3])
    elif step == "instructions":
        step_instructions(sys.argv[2])
    elif step == "report":
        step_report(sys.argv[2] if len(sys.argv) > 2 else None)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
