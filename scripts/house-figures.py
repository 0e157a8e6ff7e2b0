#!/usr/bin/env python3
"""The shape of the house at one commit: folders of C and C++ sources, files and lines in each,
which folder includes which, the largest file and the largest function, for the product and
for its tests. Reads the files git tracks in the work tree it is run in (or --root DIR), so
build directories and untracked files are left out.

Groups: tests/ is the tests, bench/ and fuzz/ are measuring tools, everything else is the
product. Lines are physical lines, blank and comment lines included. An include is a
'#include "..."' line, resolved beside the including file first and then from the top of the
tree; one that resolves to neither (a header the build makes) is counted apart.

A function is a brace pair at the outermost level of code: not inside another function, with
namespaces, classes, structs, unions and extern "C" blocks looked through, so a member
function defined in its class counts and a lambda counts as part of the function it is in.
The brace must follow a closing parenthesis (a parameter list, maybe followed by const,
noexcept, override or a trailing return type), or end a constructor's member initialisers;
a brace after '=' is an initialiser, not a function. Its size is the lines from the line of
its opening brace to the line of its closing brace, both included. Comments, string and
character literals and preprocessor lines are blanked first, so braces in them do not count.

Usage: scripts/house-figures.py [--root DIR]
"""

import argparse
import collections
import os
import re
import subprocess
import sys

SourceSuffixes = (".cpp", ".cc", ".c", ".h", ".hpp", ".inc", ".ipp")
Groups = ("product", "tests", "bench and fuzz")
IncludeLine = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
Scope = re.compile(r"\b(namespace|class|struct|union|enum)\b|\bextern\s*$")
AfterParameters = re.compile(
    r"\)\s*(const|volatile|noexcept(\s*\([^()]*\))?|override|final|mutable|&&?|"
    r"->\s*[\w:<>,\s*&]+|\s)*$")
InitialiserList = re.compile(r"\)\s*(noexcept\s*)?:(?!:)")


def GroupOf(path):
    top = path.split("/", 1)[0] if "/" in path else ""
    if top == "tests":
        return "tests"
    if top in ("bench", "fuzz"):
        return "bench and fuzz"
    return "product"


def FolderOf(path):
    folder = os.path.dirname(path)
    return folder if folder else "."


def TrackedSources(root):
    listed = subprocess.run(["git", "-C", root, "ls-files", "-z"], check=True,
                            capture_output=True).stdout.decode()
    return sorted(p for p in listed.split("\0") if p.endswith(SourceSuffixes))


def Blank(text):
    """The text with comments, literals and preprocessor lines turned to spaces, newlines kept."""
    out = []
    i, n = 0, len(text)
    lineStart = True
    while i < n:
        c = text[i]
        if lineStart and c == "#":
            # A directive runs to the end of its line, and on past a backslash at the end.
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    out.append(" \n")
                    i += 2
                    continue
                out.append(" ")
                i += 1
            continue
        if c == "/" and text.startswith("//", i):
            end = text.find("\n", i)
            end = n if end < 0 else end
            out.append(" " * (end - i))
            i = end
            continue
        if c == "/" and text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
            continue
        raw = re.match(r'R"([^()\\\s]{0,16})\(', text[i:i + 20]) if c == "R" else None
        if raw and re.search(r"(^|[^\w])(u8|u|U|L)?$", text[max(0, i - 3):i]):
            close = ")" + raw.group(1) + '"'
            end = text.find(close, i + raw.end())
            end = n if end < 0 else end + len(close)
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
            lineStart = False
            continue
        if c == "'" and i > 0 and text[i - 1].isalnum() and i + 1 < n and text[i + 1].isalnum():
            # A digit separator (1'000), unless it opens a literal after a prefix (u'x').
            if text[i - 1].isdigit():
                out.append(" ")
                i += 1
                continue
        if c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            end = min(j + 1, n)
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
            lineStart = False
            continue
        out.append(c)
        if c == "\n":
            lineStart = True
        elif not c.isspace():
            lineStart = False
        i += 1
    return "".join(out)


def MatchingBrace(code, open_):
    depth = 0
    for j in range(open_, len(code)):
        if code[j] == "{":
            depth += 1
        elif code[j] == "}":
            depth -= 1
            if depth == 0:
                return j
    return len(code) - 1


def Functions(code):
    """(first line, last line, header) of every function body at the outermost level."""
    found = []
    lineAt = [0] * (len(code) + 1)
    line = 1
    for k, ch in enumerate(code):
        lineAt[k] = line
        if ch == "\n":
            line += 1
    lineAt[len(code)] = line

    def Walk(start, end):
        header = start
        parens = 0
        i = start
        while i < end:
            ch = code[i]
            if ch in ";}":
                header = i + 1
                parens = 0
            elif ch in "()":
                parens += 1 if ch == "(" else -1
            elif ch == "{" and parens > 0:
                i = MatchingBrace(code, i) + 1  # a lambda or a braced value in an argument list
                continue
            elif ch == "{":
                text = " ".join(code[header:i].split())
                close = MatchingBrace(code, i)
                before = code[header:i].rstrip()
                if Scope.search(text) and "(" not in text.split("{")[0].split("=")[0]:
                    Walk(i + 1, close)  # a namespace or a class: look inside
                elif (InitialiserList.search(text) and before and
                      (before[-1].isalnum() or before[-1] in "_>")):
                    i = close + 1  # a member's brace initialiser: the header goes on
                    continue
                elif "=" in re.sub(r"operator\s*[^\s(]+|[=!<>]=", "", text.split("(")[0]):
                    pass  # an initialiser
                elif AfterParameters.search(text) or InitialiserList.search(text):
                    found.append((lineAt[i], lineAt[close], text))
                header = close + 1
                parens = 0
                i = close + 1
                continue
            i += 1

    Walk(0, len(code))
    return found


def Resolve(root, including, target):
    beside = os.path.normpath(os.path.join(os.path.dirname(including), target))
    if os.path.isfile(os.path.join(root, beside)):
        return beside
    fromTop = os.path.normpath(target)
    if os.path.isfile(os.path.join(root, fromTop)):
        return fromTop
    return None


def Shorten(header, width=70):
    name = re.sub(r"\s*\(.*$", "", header)
    name = name if name else header
    name = name.split()[-1] if name.split() else name
    return name[:width]


def Report(root):
    files = collections.defaultdict(collections.Counter)
    lines = collections.defaultdict(collections.Counter)
    edges = collections.defaultdict(collections.Counter)
    inside = collections.defaultdict(collections.Counter)
    unresolved = collections.Counter()
    largestFile = {}
    largestFunction = {}
    functionCount = collections.Counter()
    for path in TrackedSources(root):
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
            text = source.read()
        group, folder = GroupOf(path), FolderOf(path)
        count = text.count("\n") + (0 if text.endswith("\n") or not text else 1)
        files[group][folder] += 1
        lines[group][folder] += count
        if count > largestFile.get(group, (0, ""))[0]:
            largestFile[group] = (count, path)
        for target in IncludeLine.findall(text):
            resolved = Resolve(root, path, target)
            if resolved is None:
                unresolved[group] += 1
            elif FolderOf(resolved) == folder:
                inside[group][folder] += 1
            else:
                edges[group][(folder, FolderOf(resolved))] += 1
        for first, last, header in Functions(Blank(text)):
            functionCount[group] += 1
            size = last - first + 1
            if size > largestFunction.get(group, (0,))[0]:
                largestFunction[group] = (size, [])
            if size == largestFunction[group][0]:
                largestFunction[group][1].append("%s in %s:%d" % (Shorten(header), path, first))

    for group in Groups:
        if not files[group]:
            continue
        print("== %s ==" % group)
        print("%-32s %6s %8s %9s" % ("folder", "files", "lines", "internal"))
        for folder in sorted(files[group]):
            print("%-32s %6d %8d %9d" % (folder, files[group][folder], lines[group][folder],
                                         inside[group][folder]))
        print("%-32s %6d %8d" % ("total", sum(files[group].values()),
                                  sum(lines[group].values())))
        print("includes between folders (folder -> folder: count):")
        for (source, target), n in sorted(edges[group].items()):
            print("  %-30s -> %-30s %4d" % (source, target, n))
        if unresolved[group]:
            print("  not in the tree (made by the build): %d" % unresolved[group])
        count, path = largestFile[group]
        print("largest file: %s, %d lines" % (path, count))
        if group in largestFunction:
            size, where = largestFunction[group]
            print("largest function: %d lines (of %d functions): %s" %
                  (size, functionCount[group], "; ".join(where)))
        print()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--root", default=".", help="a git work tree (default: here)")
    arguments = parser.parse_args()
    root = subprocess.run(["git", "-C", arguments.root, "rev-parse", "--show-toplevel"],
                          check=True, capture_output=True, text=True).stdout.strip()
    head = subprocess.run(["git", "-C", root, "log", "-1", "--format=%h %cd", "--date=iso"],
                          check=True, capture_output=True, text=True).stdout.strip()
    print("tree %s at %s" % (root, head))
    print("a function's lines: its opening brace's line to its closing brace's, both included")
    print()
    Report(root)
    return 0


if __name__ == "__main__":
    sys.exit(main())
