#!/usr/bin/env python3
"""Today's pages on real pages: every HTML page under /usr/share/doc converted with -e.
Fails when any run ends in an error (a status other than 0, or a warning or error line);
prints the share of words kept against w3m -dump (the multiset of alphanumeric words of the
output file against w3m's, |A and B| / max(|A|,|B|)) as the mean and the 10th percentile, and
the worst pages. Usage: real_pages.py BREVANT [--worst N] [--lynx] [--jobs N]"""
import argparse
import collections
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unicodedata

WORD = re.compile(r"[A-Za-z0-9]+")
ERRORS = re.compile(rb"WARNING|Error|error|Backtrack|escape sequence|Runtime")


def words(text):
    text = unicodedata.normalize("NFKD", text)
    text = "".join(ch for ch in text if not unicodedata.combining(ch))
    return collections.Counter(WORD.findall(text))


def share(a, b):
    top = max(sum(a.values()), sum(b.values()))
    return 1.0 if top == 0 else sum((a & b).values()) / top


def convert(args):
    exe, path, work, lynx = args
    os.makedirs(work, exist_ok=True)
    page = os.path.join(work, "page.htm")
    shutil.copyfile(path, page)
    run = subprocess.run([exe, "-e", "page.htm"], cwd=work, capture_output=True, timeout=120)
    problem = None
    if run.returncode != 0 or ERRORS.search(run.stdout):
        lines = [l for l in run.stdout.decode("cp437").splitlines() if ERRORS.search(l.encode("cp437"))]
        problem = "status %d: %s" % (run.returncode, "; ".join(lines[:3]))
    out = os.path.join(work, "PAGE.TXT")
    ours = open(out, "rb").read().decode("cp437") if os.path.exists(out) else ""
    w3m = subprocess.run(["w3m", "-dump", "-O", "UTF-8", "-T", "text/html", page],
                         capture_output=True, timeout=120).stdout.decode("utf-8", "replace")
    base = words(w3m)
    result = {"path": path, "problem": problem, "share": share(words(ours), base)}
    if lynx:
        text = subprocess.run(["lynx", "-dump", "-nolist", "-display_charset=UTF-8", "-force_html", page],
                              capture_output=True, timeout=120).stdout.decode("utf-8", "replace")
        result["lynx"] = share(words(text), base)
    shutil.rmtree(work, ignore_errors=True)
    return result


def tenth(values):
    ordered = sorted(values)
    return ordered[int(len(ordered) * 0.1)] if ordered else 0.0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("exe")
    ap.add_argument("--worst", type=int, default=10)
    ap.add_argument("--lynx", action="store_true")
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--root", default="/usr/share/doc")
    opts = ap.parse_args()
    exe = os.path.abspath(opts.exe)
    pages = sorted(os.path.join(d, f) for d, _, fs in os.walk(opts.root) for f in fs
                   if f.endswith((".html", ".htm")) and os.path.isfile(os.path.join(d, f)))
    scratch = tempfile.mkdtemp(prefix="brevant-pages-")
    jobs = [(exe, p, os.path.join(scratch, "p%05d" % i), opts.lynx) for i, p in enumerate(pages)]
    with concurrent.futures.ThreadPoolExecutor(opts.jobs) as pool:
        results = list(pool.map(convert, jobs))
    shutil.rmtree(scratch, ignore_errors=True)
    problems = [r for r in results if r["problem"]]
    shares = [r["share"] for r in results]
    print("real pages: %d pages under %s, %d ending in an error" % (len(results), opts.root, len(problems)))
    if shares:
        print("words kept against w3m -dump: mean %.3f, 10th percentile %.3f" %
              (sum(shares) / len(shares), tenth(shares)))
    if opts.lynx and results:
        ls = [r["lynx"] for r in results]
        print("lynx on the same pages: mean %.3f, 10th percentile %.3f" % (sum(ls) / len(ls), tenth(ls)))
    for r in sorted(results, key=lambda r: r["share"])[:opts.worst]:
        print("  %.3f %s" % (r["share"], r["path"]))
    for r in problems[:20]:
        print("  ERROR %s: %s" % (r["path"], r["problem"]))
    return 1 if problems or not results else 0


sys.exit(main())
