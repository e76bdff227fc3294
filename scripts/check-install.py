#!/usr/bin/env python3
"""Installs a built tree into a temporary prefix and checks what a desktop needs.

A launcher that names a missing icon, starts the wrong program or sits outside
share/applications is never shown by the desktop, and nothing in the program
itself notices. This check runs `cmake --install` as a packager would and reads
the installed desktop entry the way a launcher does.

Usage: check-install.py BUILD_DIR [CMAKE]   (CMAKE: the cmake program, default "cmake")
Prints one line per problem and exits with status 1 when there is any.
Python 3 standard library only; runs desktop-file-validate when it is installed.
"""

import configparser
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree
from pathlib import Path

BUNDLE = "share/tessarine/Tessarine_TessarineApp.bundle"


def read_desktop_entry(path):
    parser = configparser.ConfigParser(interpolation=None, strict=True)
    parser.optionxform = str  # keys are case-sensitive
    parser.read(path, encoding="utf-8")
    if "Desktop Entry" not in parser:
        return None
    return parser["Desktop Entry"]


def check(prefix):
    problems = []
    applications = sorted((prefix / "share/applications").glob("*.desktop"))
    if len(applications) != 1:
        return [f"expected one desktop entry under share/applications, found {len(applications)}"]
    desktop_file = applications[0]
    entry = read_desktop_entry(desktop_file)
    if entry is None:
        return [f"{desktop_file.name}: no [Desktop Entry] group"]

    expected = {"Type": "Application", "Name": "Tessarine", "Terminal": "false"}
    for key, value in expected.items():
        if entry.get(key) != value:
            problems.append(f"{desktop_file.name}: {key} is {entry.get(key)!r}, expected {value!r}")
    exec_line = entry.get("Exec", "").split()
    if not exec_line or exec_line[0] != "tessarine":
        problems.append(f"{desktop_file.name}: Exec does not start tessarine: {entry.get('Exec')!r}")
    if not (prefix / "bin/tessarine").is_file() or not os.access(prefix / "bin/tessarine", os.X_OK):
        problems.append("bin/tessarine is not installed as an executable")

    icon = entry.get("Icon", "")
    if icon != desktop_file.stem:
        problems.append(f"{desktop_file.name}: Icon {icon!r} differs from the entry's name")
    svg = prefix / "share/icons/hicolor/scalable/apps" / f"{icon}.svg"
    if not svg.is_file():
        problems.append(f"the icon {svg.relative_to(prefix)} is not installed")
    else:
        try:
            root = ElementTree.parse(svg).getroot()
            if root.tag != "{http://www.w3.org/2000/svg}svg":
                problems.append(f"{svg.name} is not an SVG document")
        except ElementTree.ParseError as error:
            problems.append(f"{svg.name} is not well-formed XML: {error}")
    for name in ("Localizable.xcstrings", f"{icon}.svg"):
        if not (prefix / BUNDLE / name).is_file():
            problems.append(f"{BUNDLE}/{name} is not installed")

    validator = shutil.which("desktop-file-validate")
    if validator:
        result = subprocess.run([validator, str(desktop_file)], capture_output=True, text=True)
        for line in (result.stdout + result.stderr).splitlines():
            if "error" in line.lower():
                problems.append(line)
    return problems


def main():
    if len(sys.argv) not in (2, 3):
        print("usage: check-install.py BUILD_DIR [CMAKE]", file=sys.stderr)
        return 2
    build_dir = Path(sys.argv[1])
    cmake = sys.argv[2] if len(sys.argv) == 3 else "cmake"
    with tempfile.TemporaryDirectory(prefix="tessarine-install-") as temporary:
        prefix = Path(temporary)
        result = subprocess.run(
            [cmake, "--install", str(build_dir), "--prefix", str(prefix)],
            capture_output=True, text=True)
        if result.returncode != 0:
            print(f"cmake --install failed:\n{result.stdout}{result.stderr}")
            return 1
        problems = check(prefix)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
