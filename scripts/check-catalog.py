#!/usr/bin/env python3
"""Checks the string catalog Sources/Resources/Localizable.xcstrings.

The application loads the catalog all-or-nothing: one structurally wrong entry and
every text shows as its raw key. This check runs in CTest so that such a catalog,
a missing translation, a mangled placeholder or a key that the C++ code looks up
but the catalog lacks fails the build's tests instead of reaching a user.

Usage: check-catalog.py PROJECT_DIR [--catalog FILE] [--sources DIR]
Prints one line per problem and exits with status 1 when there is any.
Python 3 standard library only.
"""

import argparse
import json
import re
import sys
import unicodedata
import urllib.parse
from pathlib import Path

REQUIRED_LANGUAGES = ("en", "ru", "es", "fa")
SOURCE_LANGUAGE = "en"

# Languages written right to left. Qt picks a paragraph's direction from its first
# strong character, so a text that opens with a Latin word ("Tessarine ...") would
# be laid out left to right with its words in the wrong visual order.
RTL_LANGUAGES = {"fa"}

# Texts into which the application substitutes values itself, with the exact
# conversions it replaces. Every other text is shown as it stands, so a
# conversion in it would reach the user as a raw "%lld".
SUBSTITUTED = {
    "apply.incomplete.body": ["%lld"],
    "settings.profiles.delete.accessibleName": ["%@"],
    "settings.profiles.pin.accessibleName": ["%@"],
    "settings.profiles.rename.accessibleName": ["%@"],
    "settings.profiles.rename.fieldName": ["%@"],
}

KEY_PATTERN = re.compile(r"^[a-z][A-Za-z0-9]*(\.[A-Za-z0-9]+)+$")

# printf-style conversion as Foundation formats understand it, or "%%".
CONVERSION = re.compile(
    r"%(?:%|(?:\d+\$)?[-+ #0']*(?:\d+|\*)?(?:\.(?:\d+|\*))?"
    r"(?:hh|h|ll|l|q|L|z|t|j)?[@dDiuUxXoOfFeEgGaAcCsSp])"
)

# String literals in C++ that have the shape of a catalog key. User-default keys
# ("settings.languageOverride") and notification identifiers ("apply.incomplete")
# have two segments and are deliberately not matched.
CATALOG_LITERAL = re.compile(
    r"^(?:menu\.[A-Za-z0-9.]+|(?:settings|apply|watchdog)\.[A-Za-z0-9]+\.[A-Za-z0-9.]+)$"
)

LOOKUP_CALL = re.compile(r"Localized\s*::\s*string\s*\(\s*@S(\d+)@\s*([)+])?")


class Report:
    def __init__(self):
        self.problems = []

    def add(self, where, message):
        self.problems.append(f"{where}: {message}")


def reject_duplicates(pairs):
    seen = set()
    for name, _ in pairs:
        if name in seen:
            raise ValueError(f'duplicate member "{name}"')
        seen.add(name)
    return dict(pairs)


def conversions(text):
    """Returns the conversions of text (without "%%") and the stray percent signs."""
    found, stray = [], 0
    pos = 0
    while True:
        at = text.find("%", pos)
        if at < 0:
            return found, stray
        match = CONVERSION.match(text, at)
        if match is None:
            stray += 1
            pos = at + 1
            continue
        if match.group(0) != "%%":
            found.append(match.group(0))
        pos = match.end()


def check_value(report, where, key, language, text):
    if not text.strip():
        report.add(where, f"{language}: empty text")
        return None
    found, stray = conversions(text)
    if stray:
        report.add(where, f"{language}: {stray} stray '%' not forming a placeholder")
    if key.endswith("URL"):
        parsed = urllib.parse.urlsplit(text)
        if parsed.scheme != "https" or not parsed.netloc or re.search(r"\s", text):
            report.add(where, f"{language}: not an https address: {text!r}")
    if language in RTL_LANGUAGES and not key.endswith("URL"):
        first = next((unicodedata.bidirectional(ch) for ch in CONVERSION.sub("", text)
                      if unicodedata.bidirectional(ch) in ("L", "R", "AL")), None)
        if first == "L":
            report.add(where, f"{language}: starts with a left-to-right word; begin the text "
                              "with a right-to-left word")
    if re.search(r"\.step\d+$", key) and text.lstrip()[:1].isdigit():
        report.add(where, f"{language}: step text starts with a number; the number is added by "
                          "the application")
    return found


def check_catalog(report, path):
    """Validates the catalog file; returns its set of keys (empty when unreadable)."""
    name = path.name
    try:
        raw = path.read_bytes()
    except OSError as error:
        report.add(name, f"cannot read {path}: {error.strerror}")
        return set()
    try:
        root = json.loads(raw.decode("utf-8"), object_pairs_hook=reject_duplicates)
    except UnicodeDecodeError as error:
        report.add(name, f"not UTF-8: {error}")
        return set()
    except ValueError as error:
        report.add(name, f"not valid JSON: {error}")
        return set()

    if not isinstance(root, dict):
        report.add(name, "root is not a JSON object")
        return set()
    if root.get("sourceLanguage") != SOURCE_LANGUAGE:
        report.add(name, f'"sourceLanguage" is {root.get("sourceLanguage")!r}, '
                         f'expected "{SOURCE_LANGUAGE}"')
    strings = root.get("strings")
    if not isinstance(strings, dict):
        report.add(name, '"strings" is missing or not an object')
        return set()

    for key, entry in strings.items():
        where = f'{name}: key "{key}"'
        if not KEY_PATTERN.match(key):
            report.add(where, "not a dotted key path")
        if not isinstance(entry, dict):
            report.add(where, "entry is not an object")
            continue
        localizations = entry.get("localizations")
        if not isinstance(localizations, dict):
            report.add(where, '"localizations" is missing or not an object')
            continue

        # The loader needs a string unit with a string value under every
        # language, not only the required ones: one bad entry rejects the file.
        values = {}
        for language, localization in localizations.items():
            unit = localization.get("stringUnit") if isinstance(localization, dict) else None
            if not isinstance(unit, dict):
                report.add(where, f'{language}: "stringUnit" is missing or not an object '
                                  "(plural and device variations are not supported)")
                continue
            if not isinstance(unit.get("value"), str):
                report.add(where, f'{language}: "value" is missing or not a string')
                continue
            state = unit.get("state")
            if language in REQUIRED_LANGUAGES and state != "translated":
                report.add(where, f'{language}: state is {state!r}, expected "translated"')
            values[language] = unit["value"]

        found = {}
        for language in REQUIRED_LANGUAGES:
            if language not in localizations:
                report.add(where, f"{language}: no localization")
            elif language in values:
                found[language] = check_value(report, where, key, language, values[language])
        for language, text in values.items():
            if language not in REQUIRED_LANGUAGES:
                found[language] = check_value(report, where, key, language, text)

        source = found.get(SOURCE_LANGUAGE)
        if source is None:
            continue
        expected = SUBSTITUTED.get(key, [])
        if source != expected:
            report.add(where, f"{SOURCE_LANGUAGE}: placeholders {source} but the application "
                              f"substitutes {expected}")
        for language, placeholders in found.items():
            if language != SOURCE_LANGUAGE and placeholders is not None:
                if sorted(placeholders) != sorted(source):
                    report.add(where, f"{language}: placeholders {placeholders} do not match "
                                      f"{SOURCE_LANGUAGE} {source}")
    return set(strings)


def strip_cpp(text):
    """Returns the code with comments removed and each string literal (adjacent
    literals merged) replaced by "@S<n>@", plus the literals as (value, line)."""
    out, literals = [], []
    i, n, line = 0, len(text), 1
    last_literal_end = None  # index in out just after the last literal token

    def emit_literal(value, at_line):
        nonlocal last_literal_end
        tail = "".join(out[last_literal_end:]) if last_literal_end is not None else None
        if tail is not None and tail.strip() == "":
            literals[-1] = (literals[-1][0] + value, literals[-1][1])
            del out[last_literal_end:]
        else:
            literals.append((value, at_line))
            out.append(f"@S{len(literals) - 1}@")
        last_literal_end = len(out)

    while i < n:
        c = text[i]
        if text.startswith("//", i):
            end = text.find("\n", i)
            i = n if end < 0 else end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            line += text.count("\n", i, end)
            out.append(" ")
            i = end
        elif c == '"':
            raw = re.match(r'R"([^()\\ ]{0,16})\(', text[i - 1:i + 19]) if i > 0 else None
            if raw and text[i - 1] == "R":
                close = ")" + raw.group(1) + '"'
                start = i + len(raw.group(1)) + 2
                end = text.find(close, start)
                end = n if end < 0 else end
                value = text[start:end]
                at = line
                line += text.count("\n", i, end)
                i = end + len(close)
                out.pop()  # the R prefix
                emit_literal(value, at)
                continue
            j = i + 1
            while j < n and text[j] != '"' and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            emit_literal(text[i + 1:j], line)
            i = j + 1
        elif c == "'" and not (i > 0 and text[i - 1].isalnum()):
            j = i + 1
            while j < n and text[j] != "'" and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append("' '")
            i = j + 1
        else:
            if c == "\n":
                line += 1
            out.append(c)
            i += 1
    return "".join(out), literals


def check_sources(report, sources, keys, root):
    references = 0
    for path in sorted(p for p in sources.rglob("*") if p.suffix in (".cpp", ".h")):
        try:
            text = path.read_text(encoding="utf-8", errors="replace")
        except OSError as error:
            report.add(str(path), f"cannot read: {error.strerror}")
            continue
        code, literals = strip_cpp(text)
        shown = path.relative_to(root) if path.is_relative_to(root) else path
        checked = set()
        found = []  # (line, message), reported in line order

        def require_prefix(prefix, at_line):
            if not any(key.startswith(prefix) for key in keys):
                found.append((at_line, f'no catalog key starts with "{prefix}"'))

        for match in LOOKUP_CALL.finditer(code):
            index = int(match.group(1))
            value, at_line = literals[index]
            checked.add(index)
            references += 1
            if match.group(2) == "+":
                require_prefix(value, at_line)
            elif value not in keys:
                found.append((at_line, f'key "{value}" is not in the catalog'))

        for index, (value, at_line) in enumerate(literals):
            if index in checked or not CATALOG_LITERAL.match(value):
                continue
            references += 1
            if value.endswith("."):
                require_prefix(value, at_line)
            elif value not in keys:
                found.append((at_line, f'key "{value}" is not in the catalog'))
        for at_line, message in sorted(found):
            report.add(f"{shown}:{at_line}", message)
    return references


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("project_dir", type=Path)
    parser.add_argument("--catalog", type=Path, help="catalog file (default: the project's)")
    parser.add_argument("--sources", type=Path, help="C++ source folder (default: Sources)")
    args = parser.parse_args(argv)

    root = args.project_dir.resolve()
    catalog = args.catalog or root / "Sources" / "Resources" / "Localizable.xcstrings"
    sources = args.sources or root / "Sources"
    if not sources.is_dir():
        print(f"check-catalog: no source folder {sources}", file=sys.stderr)
        return 2

    report = Report()
    keys = check_catalog(report, catalog)
    references = check_sources(report, sources, keys, root)

    for problem in report.problems:
        print(problem)
    if report.problems:
        print(f"check-catalog: {len(report.problems)} problem(s)", file=sys.stderr)
        return 1
    print(f"check-catalog: OK, {len(keys)} keys in {', '.join(REQUIRED_LANGUAGES)}; "
          f"{references} key reference(s) in the sources")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
