#!/usr/bin/env python3
"""The tool's CSV and Excel outputs as a spreadsheet reads them: LibreOffice (headless)
imports every CSV that the tool writes of a class folder whose every text is a formula (the
fixture's --formulas folder) with formulas evaluated, saves it as a flat OpenDocument sheet,
and no cell of it may hold a formula. A control file, the same texts without the quote
prefix, must come out as formulas: it shows that the import would have run them.

LibreOffice is found on PATH (soffice, libreoffice) or from KELDRIX_SOFFICE; without it the
test is skipped (exit 77). Only the standard library is used.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

from report_test import find_program

SKIP = 77

# The CSV import filter's options: separator, text delimiter, UTF-8, from line 1, default
# column types, English (USA), quoted fields not forced to text, no special numbers, and the
# 13th: evaluate formulas, so that a formula in a cell would be one.
PLAIN = "CSV:44,34,76,1,,1033,false,false,false,false,false,-1,true"
EXCEL = "CSV:59,34,76,1,,1033,false,false,false,false,false,-1,true"


def find_soffice():
    return find_program("KELDRIX_SOFFICE", ("soffice", "libreoffice"))


def tool_outputs(tool, folder):
    """The name of each output and the tool's arguments for it, by the style it is written in."""
    test = os.path.join(folder, "EVIL.TST")
    return {
        PLAIN: {
            "scores": ["scores", folder, "--csv"],
            "summary": ["scores", folder, "--csv", "--summary"],
            "questions": ["questions", folder, "--csv"],
            "show": ["show", test, "--csv"],
        },
        EXCEL: {
            "scores-excel": ["scores", folder, "--excel"],
            "summary-excel": ["scores", folder, "--excel", "--summary"],
            "questions-excel": ["questions", folder, "--excel"],
        },
    }


def convert(soffice, profile, infilter, files, outdir):
    """Each CSV file as a flat OpenDocument sheet in outdir: their texts by name."""
    subprocess.run([soffice, "-env:UserInstallation=file://" + profile, "--headless",
                    "--infilter=" + infilter, "--convert-to", "fods", "--outdir", outdir]
                   + files, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=120)
    sheets = {}
    for f in files:
        name = os.path.splitext(os.path.basename(f))[0]
        with open(os.path.join(outdir, name + ".fods"), encoding="utf-8") as sheet:
            sheets[name] = sheet.read()
    return sheets


def formulas(sheet):
    return re.findall(r'table:formula="([^"]*)"', sheet)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--fixture", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    soffice = find_soffice()
    if not soffice:
        print("SKIPPED: no LibreOffice found (install Debian's libreoffice-calc-nogui package, "
              "or set KELDRIX_SOFFICE to its program)")
        return SKIP
    shutil.rmtree(args.work, ignore_errors=True)
    folder = os.path.join(args.work, "class")
    csvdir = os.path.join(args.work, "csv")
    outdir = os.path.join(args.work, "sheets")
    os.makedirs(csvdir)
    subprocess.run([args.fixture, "--formulas", folder], check=True)

    failures = []
    by_style = {}
    for style, outputs in tool_outputs(args.tool, folder).items():
        for name, call in outputs.items():
            run = subprocess.run([args.tool] + call, capture_output=True)
            if run.returncode not in (0, 1) or not run.stdout:
                failures.append("%s: status %d, %s" % (name, run.returncode, run.stderr))
                continue
            path = os.path.join(csvdir, name + ".csv")
            with open(path, "wb") as out:
                out.write(run.stdout)
            by_style.setdefault(style, []).append(path)
    control = os.path.join(csvdir, "control.csv")
    with open(control, "w", encoding="utf-8") as out:
        out.write("=1+1,@SUM(1;2), =2+2,x\n")
    by_style[PLAIN].append(control)

    profile = tempfile.mkdtemp(prefix="keldrix-soffice-")
    try:
        sheets = {}
        for style, files in by_style.items():
            sheets.update(convert(soffice, profile, style, files, outdir))
    finally:
        shutil.rmtree(profile, ignore_errors=True)

    if not formulas(sheets.pop("control")):
        failures.append("control: the import ran no formula, so the check would find none")
    for name, sheet in sorted(sheets.items()):
        found = formulas(sheet)
        if found:
            failures.append("%s: formulas %s" % (name, found))
        elif "'=" not in sheet.replace("&apos;", "'"):
            failures.append("%s: the hostile texts are missing" % name)
    for f in failures:
        print("FAIL " + f)
    print("%d sheets, %d failures" % (len(sheets), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
