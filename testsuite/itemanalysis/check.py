#!/usr/bin/env python3
"""The item analysis of keldrix-tool questions against an independent computation: the
fixture's first completed runs (printed by keldrix_item_fixture) analysed here with the
standard library alone, and each figure of `questions --json` held to it to 3 decimals:
facility, discrimination (corrected item-total correlation), the test's mean, standard
deviation (of the population), KR-20 and its standard error of measurement.
Usage: check.py --tool TOOL --fixture FIXTURE --work FOLDER
"""
import argparse
import json
import math
import os
import shutil
import statistics
import subprocess
import sys


def analyse(rows):
    k = len(rows[0])
    totals = [sum(r) for r in rows]
    p = [statistics.fmean(r[q] for r in rows) for q in range(k)]
    variance = statistics.pvariance(totals)
    kr20 = k / (k - 1) * (1 - sum(pq * (1 - pq) for pq in p) / variance)
    sd = statistics.pstdev(totals)
    items = []
    for q in range(k):
        x = [r[q] for r in rows]
        rest = [t - xi for t, xi in zip(totals, x)]
        items.append({"question": q + 1, "facility": p[q],
                      "discrimination": statistics.correlation(x, rest)})
    return {"students": len(rows), "mean": statistics.fmean(totals), "sd": sd, "kr20": kr20,
            "sem": sd * math.sqrt(1 - kr20), "items": items}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--fixture", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    folder = os.path.join(args.work, "class")
    made = subprocess.run([args.fixture, folder], check=True, capture_output=True, text=True)
    rows = [[int(c) for c in line] for line in made.stdout.split()]
    want = analyse(rows)
    got = json.loads(subprocess.run([args.tool, "questions", folder, "--json"], check=True,
                                    capture_output=True, text=True).stdout)["tests"][0]
    failures = []

    def same(what, tool, mine):
        if tool is None or abs(tool - mine) > 0.0005 + 1e-9:
            failures.append("%s: the tool says %r, the independent computation %.6f"
                            % (what, tool, mine))

    if got["students"] != want["students"]:
        failures.append("students: %r, not %r" % (got["students"], want["students"]))
    for key in ("mean", "sd", "kr20", "sem"):
        same(key, got[key], want[key])
    by_number = {q["question"]: q for q in got["questions"]}
    for item in want["items"]:
        for key in ("facility", "discrimination"):
            same("question %d %s" % (item["question"], key), by_number[item["question"]][key],
                 item[key])
    for f in failures:
        print("FAILED " + f)
    print("%d students, KR-20 %.3f, SEM %.3f" % (want["students"], want["kr20"], want["sem"]))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
