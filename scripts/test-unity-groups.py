#!/usr/bin/env python3
"""Writes cmake/QuorixTestGroups.cmake: for each folder's test program, which
test files share a compile unit (QUORIX_TEST_UNITY). A unit holds up to eight
files, and no two of them define the same name at file level (in their
anonymous namespaces or in the test headers they include), so a helper of one
file never meets another's. Files named in cmake/QuorixTestsAlone.cmake, and
files this script has not seen, are compiled alone.

Run it from the source tree's root after adding or renaming test files or
helpers: python3 scripts/test-unity-groups.py
"""
import glob
import os
import re

BATCH = 8
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFINITION = [
    re.compile(r'^(?:template\s*<[^>]*>\s*)?(?:struct|class|enum(?: class)?|union)\s+(\w+)'),
    re.compile(r'^using\s+(\w+)\s*='),
    re.compile(r'^#define\s+(\w+)'),
    re.compile(r'^(?:static\s+|inline\s+|constexpr\s+|const\s+|extern\s+|\[\[\w+\]\]\s+)*'
               r'[\w:<>,\*&\s]+?[\s\*&](\w+)\s*(?:\(|=|\[|;|\{)'),
]
SKIP = ('TEST', 'INSTANTIATE', 'return', 'using namespace', 'namespace', 'typedef', 'template <', 'template<')


def names(path):
    found = set()
    for line in open(path, errors='replace'):
        if not line.strip() or line[0] in ' \t}{/' or line.startswith(SKIP):
            continue
        if line.startswith('#') and not line.startswith('#define'):
            continue
        for pattern in DEFINITION:
            m = pattern.match(line)
            if m:
                found.add(m.group(1))
                break
    return found


def headers(path, seen=None):
    """The project's test headers a file includes, and theirs."""
    seen = set() if seen is None else seen
    for m in re.finditer(r'^#include "([^"]+/tests/[^"]+\.h)"', open(path, errors='replace').read(), re.M):
        header = os.path.join(ROOT, m.group(1))
        if header not in seen and os.path.exists(header):
            seen.add(header)
            headers(header, seen)
    return seen


def alone_list():
    text = open(os.path.join(ROOT, 'cmake', 'QuorixTestsAlone.cmake')).read()
    return set(re.findall(r'^\s+(\S+\.cpp)\s*$', text, re.M))


def main():
    alone = alone_list()
    header_names = {}
    lines = []
    for folder in sorted(set(os.path.dirname(p) for p in glob.glob(os.path.join(ROOT, '**/tests/*.cpp'), recursive=True))):
        rel = os.path.relpath(folder, ROOT)
        if rel.startswith('build') or '/fixtures' in rel:
            continue
        files = sorted(glob.glob(os.path.join(folder, '*.cpp')))
        own, inherited = {}, {}
        for f in files:
            own[f] = names(f)
            inherited[f] = set()
            for h in headers(f):
                if h not in header_names:
                    header_names[h] = names(h)
                inherited[f] |= header_names[h]
        groups = []
        for f in files:
            r = os.path.relpath(f, ROOT)
            if r in alone:
                continue
            for group in groups:
                if len(group) >= BATCH:
                    continue
                if all(not (own[f] & (own[g] | inherited[g])) and not (own[g] & inherited[f]) for g in group):
                    group.append(f)
                    break
            else:
                groups.append([f])
        for i, group in enumerate(groups):
            if len(group) < 2:
                continue
            for f in group:
                lines.append('  %s %s_%d' % (os.path.relpath(f, ROOT), rel.replace('/', '_'), i))
    with open(os.path.join(ROOT, 'cmake', 'QuorixTestGroups.cmake'), 'w') as out:
        out.write('# Written by scripts/test-unity-groups.py: each test file and the compile unit\n'
                  '# it shares with files whose helpers bear other names (QUORIX_TEST_UNITY).\n'
                  'set(QUORIX_TEST_GROUPS\n')
        out.write('\n'.join(lines) + '\n)\n')


main()
