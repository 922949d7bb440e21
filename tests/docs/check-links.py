#!/usr/bin/env python3
"""Every relative link and image of README.md and doc/*.md must reach a
file of the source tree, and every #anchor a heading of the page it names
(as GitHub makes a heading's anchor); every doc/*.md page must be linked
from README.md.

    check-links.py SOURCE_DIR
"""
import glob
import os
import re
import sys

root = sys.argv[1]
pages = [os.path.join(root, "README.md")] + sorted(glob.glob(os.path.join(root, "doc", "*.md")))
LINK = re.compile(r"!?\[(?:[^\]\\]|\\.)*\]\(\s*<?([^)\s>]*)>?(?:\s+\"[^\"]*\")?\s*\)")


def prose(text):
    """The text outside fenced blocks and code spans, where links count."""
    text = re.sub(r"^(```|~~~).*?^\1\s*$", "", text, flags=re.M | re.S)
    return re.sub(r"(`+).*?\1", "", text, flags=re.S)


def anchors(path):
    """The anchors GitHub gives the headings of a Markdown file."""
    seen, found = {}, set()
    for line in prose(open(path, encoding="utf-8").read()).splitlines():
        heading = re.match(r"#{1,6}\s+(.*?)\s*#*\s*$", line)
        if not heading:
            continue
        text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", heading.group(1))
        slug = re.sub(r"[^\w\- ]", "", text.lower()).replace(" ", "-")
        n = seen.get(slug, 0)
        seen[slug] = n + 1
        found.add(slug if n == 0 else "%s-%d" % (slug, n))
    return found


problems, linked_from_readme = [], set()
for page in pages:
    name = os.path.relpath(page, root)
    for target in LINK.findall(prose(open(page, encoding="utf-8").read())):
        if re.match(r"[a-z][a-z0-9+.-]*:", target, re.I):  # https:, mailto: ...
            continue
        path, _, anchor = target.partition("#")
        file = os.path.normpath(os.path.join(os.path.dirname(page), path)) if path else page
        if not os.path.exists(file):
            problems.append("%s: %s: no such file" % (name, target))
            continue
        if page == pages[0]:
            linked_from_readme.add(os.path.normpath(file))
        if anchor and file.endswith(".md") and anchor not in anchors(file):
            problems.append("%s: %s: no such heading in %s" % (name, target,
                                                              os.path.relpath(file, root)))
for page in pages[1:]:
    if os.path.normpath(page) not in linked_from_readme:
        problems.append("README.md: no link to %s" % os.path.relpath(page, root))
if problems:
    sys.exit("\n".join(problems))
