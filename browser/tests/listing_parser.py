#!/usr/bin/python3
"""Reads the parameter listings of the Parameters window as their format is
defined, without the program's code.

usage:
  listing_parser.py columns FILE WIDTH SEPARATOR
      Lines of columns (notebook and ".asc" file, Mac OS Roman): columns are
      joined by the separator (none before the first); each value is
      right-aligned in WIDTH characters, the blanks before it being WIDTH
      minus its length minus 2 when it is quoted, none when that is not
      positive. A line whose columns are all quoted is a title line. Prints
      per line "title v1|v2|..." or "record v1|v2|..." with the values
      unquoted, blank lines as "empty"; a column that breaks the alignment
      gives "error line N column K: ...".
  listing_parser.py records FILE
      The clipboard's text: one record per parameter, "Title:<TAB>value",
      and an empty record after each level. Prints "field Title=value" and
      "end" per empty record; "error record N: ..." for any other record.
Also checks every value that looks like a date ("dd-Mon-yyyy") and every
header ("GROUP_g", "SERIES_g_s", "SWEEP_g_s_w", "TRACE_g_s_w_t")."""
import re
import sys

MONTHS = ("Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec")
HEADER = re.compile(r"^(GROUP|SERIES|SWEEP|TRACE)_(\d+(?:_\d+)*)$")
DATE = re.compile(r"^(\d\d)-([A-Za-z]{3})-(\d{4})$")
errors = []


def check_value(where, value):
    m = HEADER.match(value)
    if m:
        parts = {"GROUP": 1, "SERIES": 2, "SWEEP": 3, "TRACE": 4}[m.group(1)]
        if len(m.group(2).split("_")) != parts:
            errors.append("%s: header %s has the wrong count of numbers" % (where, value))
    if re.match(r"^\d\d-[A-Za-z]{3}-\d{4}$", value):
        d = DATE.match(value)
        if d.group(2) not in MONTHS or not 1 <= int(d.group(1)) <= 31:
            errors.append("%s: date %s" % (where, value))


def split_columns(line, separator):
    """The columns of a line; a separator inside double quotes does not split."""
    columns, current, quoted = [], "", False
    i = 0
    while i < len(line):
        if line[i] == '"':
            quoted = not quoted
            current += line[i]
            i += 1
        elif not quoted and line.startswith(separator, i):
            columns.append(current)
            current = ""
            i += len(separator)
        else:
            current += line[i]
            i += 1
    columns.append(current)
    return columns


def columns(path, width, separator):
    out = []
    with open(path, "rb") as f:
        text = f.read().decode("utf-8")  # strictly: the listing is UTF-8
    for n, line in enumerate(text.replace("\r\n", "\n").replace("\r", "\n").split("\n"), 1):
        if line == "":
            out.append("empty")
            continue
        values, quotes = [], []
        for k, column in enumerate(split_columns(line, separator), 1):
            stripped = column.lstrip(" ")
            quoted = len(stripped) >= 2 and stripped[0] == '"' and stripped[-1] == '"'
            value = stripped[1:-1] if quoted else stripped
            blanks = max(0, width - len(value) - (2 if quoted else 0))
            if len(column) - len(stripped) != blanks:
                errors.append("line %d column %d: %d blanks before %r, %d wanted" %
                              (n, k, len(column) - len(stripped), stripped, blanks))
            check_value("line %d column %d" % (n, k), value)
            values.append(value)
            quotes.append(quoted)
        out.append(("title " if all(quotes) else "record ") + "|".join(values))
    if out and out[-1] == "empty":
        out.pop()  # the file's last line end
    return out


def records(path):
    out = []
    with open(path, "rb") as f:
        text = f.read().decode("mac_roman")
    # The clipboard's records are joined by line ends: an empty last one is a record.
    lines = text.replace("\r\n", "\n").replace("\r", "\n").split("\n")
    for n, line in enumerate(lines, 1):
        if line == "":
            out.append("end")
            continue
        m = re.match(r"^([^:\t]+):\t(.*)$", line)
        if not m:
            errors.append("record %d: %r is no Title:<TAB>value" % (n, line))
            continue
        value = m.group(2)
        if len(value) >= 2 and value[0] == '"' and value[-1] == '"':
            value = value[1:-1]
        check_value("record %d" % n, value)
        out.append("field %s=%s" % (m.group(1), value))
    return out


def main(argv):
    if argv[0] == "columns":
        out = columns(argv[1], int(argv[2]), argv[3])
    elif argv[0] == "records":
        out = records(argv[1])
    else:
        print("error usage")
        return 2
    for line in out:
        print(line)
    for e in errors:
        print("error " + e)
    return 1 if errors else 0


sys.exit(main(sys.argv[1:]))
