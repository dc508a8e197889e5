#!/usr/bin/env python3
"""check_doc_links.py ROOT: every relative link and picture in README.md and
docs/*.md names a file that exists."""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1])
broken = []
for page in [root / "README.md", *sorted((root / "docs").glob("*.md"))]:
    text = page.read_text(encoding="utf-8")
    for match in re.finditer(r"\]\(([^)#\s]+)[^)]*\)|src=\"([^\"]+)\"", text):
        target = match.group(1) or match.group(2)
        if re.match(r"^[a-z]+:", target):
            continue
        if not (page.parent / target).exists():
            broken.append(f"{page.relative_to(root)}: {target}")
if broken:
    print("links to files that do not exist:", *broken, sep="\n", file=sys.stderr)
    sys.exit(1)
