#!/usr/bin/python3
"""Reads skarnvik-list's exports with real parties for the end-to-end test.

  board_list_check.py dom PAGE.dom EXPECTED.json  the DOM Chromium dumped: its text, title, elements
  board_list_check.py schema SCHEMA DOCUMENT      validates with Debian's python3-jsonschema
  board_list_check.py csv FILE EXPECTED.json      Python's csv module reads the same rows

EXPECTED.json is written by the test. Prints what is wrong and exits 1; exits 0 when all holds.
"""
import csv
import html.parser
import json
import sys


class Dom(html.parser.HTMLParser):
    """The text of the page as a reader sees it, and every element and attribute in it."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.text = []
        self.title = ""
        self.tags = []
        self.attributes = []
        self._in = []

    def handle_starttag(self, tag, attrs):
        self.tags.append(tag)
        self.attributes.extend(attrs)
        self._in.append(tag)

    def handle_endtag(self, tag):
        if tag in self._in:
            while self._in and self._in.pop() != tag:
                pass

    def handle_data(self, data):
        if "title" in self._in:
            self.title += data
        elif "style" not in self._in:
            self.text.append(data)


def check_dom(dom_file, expected_file):
    expected = json.load(open(expected_file, encoding="utf-8"))
    page = Dom()
    page.feed(open(dom_file, encoding="utf-8").read())
    text = "\n".join(page.text)
    faults = []
    if page.title != expected["title"]:
        faults.append("title is %r, not %r" % (page.title, expected["title"]))
    for board in expected["texts"]:
        if board not in text:
            faults.append("the page does not show %r" % board)
    for tag in ("script", "img", "iframe", "object", "embed", "link"):
        if tag in page.tags:
            faults.append("the DOM holds a <%s> element" % tag)
    for name, value in page.attributes:
        if name.startswith("on") or name == "data-pwned" or name == "src":
            faults.append("the DOM holds an attribute %s=%r" % (name, value))
    links = [value for name, value in page.attributes if name == "href"]
    if links != expected["links"]:
        faults.append("the links are %r, not %r" % (links, expected["links"]))
    return faults


def check_schema(schema_file, document_file):
    import jsonschema  # Debian's python3-jsonschema

    schema = json.load(open(schema_file, encoding="utf-8"))
    validator = jsonschema.Draft202012Validator
    validator.check_schema(schema)
    document = json.load(open(document_file, encoding="utf-8"))
    errors = validator(schema, format_checker=validator.FORMAT_CHECKER).iter_errors(document)
    return ["%s: %s" % (list(e.absolute_path), e.message) for e in errors]


def check_csv(csv_file, expected_file):
    expected = json.load(open(expected_file, encoding="utf-8"))
    with open(csv_file, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f, strict=True))
    if rows == expected:
        return []
    faults = ["%d rows read, %d expected" % (len(rows), len(expected))]
    for got, want in zip(rows, expected):
        if got != want:
            faults.append("row %r, expected %r" % (got, want))
    return faults


def main():
    checks = {"dom": check_dom, "schema": check_schema, "csv": check_csv}
    if len(sys.argv) != 4 or sys.argv[1] not in checks:
        print(__doc__, file=sys.stderr)
        return 2
    faults = checks[sys.argv[1]](sys.argv[2], sys.argv[3])
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
