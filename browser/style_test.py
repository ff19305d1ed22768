#!/usr/bin/env python3
"""The report page's style sheet as Chromium reads it: every rule and every declaration of
tool/report/report.css must be taken by the browser. A rule whose selector it cannot parse,
a property it does not know or a value it refuses is dropped without a word on the console;
here each one is a failure, named with its rule.

Uses report_test.py's Chromium (skipped, exit 77, without one) and only the standard library.
"""
import argparse
import json
import os
import re
import shutil
import sys

from report_test import Browser, find_chromium, skip_without_chromium


def split_outside_quotes(text, sep):
    """text cut at each sep that stands outside a quoted string."""
    parts, start, quote = [], 0, None
    for i, ch in enumerate(text):
        if quote:
            quote = None if ch == quote and text[i - 1] != "\\" else quote
        elif ch in "\"'":
            quote = ch
        elif ch == sep:
            parts.append(text[start:i])
            start = i + 1
    parts.append(text[start:])
    return parts


def closing_brace(text, at):
    """Where the block opened at text[at] ends."""
    depth, quote = 0, None
    for i in range(at, len(text)):
        ch = text[i]
        if quote:
            quote = None if ch == quote and text[i - 1] != "\\" else quote
        elif ch in "\"'":
            quote = ch
        elif ch == "{":
            depth += 1
        elif ch == "}":
            depth -= 1
            if depth == 0:
                return i
    raise ValueError("a block is not closed: " + text[at:at + 40])


def source_rules(css, media=None):
    """The style rules as written: (media, selector, [(property, value), ...]), @media blocks
    opened."""
    css = re.sub(r"/\*.*?\*/", "", css, flags=re.S)
    rules, at = [], 0
    while True:
        brace = css.find("{", at)
        if brace < 0:
            if css[at:].strip():
                raise ValueError("text outside any rule: " + css[at:].strip()[:40])
            return rules
        prelude, end = " ".join(css[at:brace].split()), closing_brace(css, brace)
        body = css[brace + 1:end]
        if prelude.startswith("@media"):
            rules += source_rules(body, prelude[len("@media"):].strip())
        else:
            declarations = []
            for d in split_outside_quotes(body, ";"):
                if d.strip():
                    prop, _, value = d.partition(":")
                    value = re.sub(r"\s*!\s*important\s*$", "", value.strip(), flags=re.I)
                    declarations.append((prop.strip().lower(), value))
            rules.append((media, prelude, declarations))
        at = end + 1


BROWSER_RULES_JS = """(function () {
  var out = [];
  function walk(list, media) {
    Array.prototype.forEach.call(list, function (r) {
      if (r.type === CSSRule.MEDIA_RULE) walk(r.cssRules, r.media.mediaText);
      else if (r.type === CSSRule.STYLE_RULE) out.push([media, r.selectorText, r.style.cssText]);
      else out.push([media, "(a rule of type " + r.type + ")", ""]);
    });
  }
  walk(document.styleSheets[0].cssRules, null);
  return out;
})()"""

# Whether the browser takes a selector, or a property with its value, taken alone.
SUPPORTS_JS = "CSS.supports(%s)"


def same_selector(a, b):
    """Equal but for spacing and the quotes the browser puts around attribute values."""
    return re.sub(r"[\s\"']", "", a) == re.sub(r"[\s\"']", "", b)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--css", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()

    chromium = find_chromium()
    if not chromium:
        return skip_without_chromium()
    with open(args.css, encoding="utf-8") as f:
        css = f.read()
    written = source_rules(css)
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    page = os.path.join(args.work, "style.html")
    with open(page, "w", encoding="utf-8") as f:
        f.write("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                "<title>style</title>\n<style>\n" + css + "</style>\n</head>\n<body></body>\n"
                "</html>\n")

    failures = []
    browser = Browser(chromium)
    try:
        browser.attach()
        browser.send("Page.enable")
        browser.send("Page.navigate", {"url": "file://" + os.path.abspath(page)})
        browser.wait_for("Page.loadEventFired")
        taken = browser.evaluate(BROWSER_RULES_JS)
        if len(taken) != len(written):
            failures.append("the browser took %d rules of the %d written:\n  written %s\n"
                            "  taken   %s" % (len(taken), len(written),
                                              json.dumps([w[1] for w in written]),
                                              json.dumps([t[1] for t in taken])))
        for i, (media, selector, declarations) in enumerate(written):
            where = selector + (" (in @media " + media + ")" if media else "")
            if len(taken) == len(written) and not same_selector(selector, taken[i][1]):
                failures.append("rule %d: written %r, taken as %r" % (i + 1, selector, taken[i][1]))
            for part in split_outside_quotes(selector, ","):
                asked = json.dumps("selector(" + part.strip() + ")")
                if not browser.evaluate(SUPPORTS_JS % asked):
                    failures.append("%s: the browser does not take the selector %r"
                                    % (where, part.strip()))
            for prop, value in declarations:
                if not browser.evaluate(SUPPORTS_JS % (json.dumps(prop) + ", " + json.dumps(value))):
                    failures.append("%s: the browser drops %s: %s" % (where, prop, value))
    finally:
        browser.close()

    for f in failures:
        print("FAILED " + f)
    print("%d rules, %d declarations checked" % (len(written), sum(len(w[2]) for w in written)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
