#!/usr/bin/env python3
"""Fails when a file of a module includes a header of a module it may not use.

The layers are those of the README's layout: common at the bottom; the importer, the
server and the file commands over common, the file commands also over the importer's
name order; the platform over common; the shell over all of them. A module's tests in
tests/<module> may use what the module may use, the module itself and the tests' shared
support. The rest of tests/, tools/ and bench/ stand outside the layers.

An include counts where the compiler would find it: a quoted one beside the including
file first, then under src/ and tests/ (the include folders of the modules and their
tests); one that is found in neither is a system or generated header and counts for
nothing. So `#include "../server/server.hpp"` is caught as well as `"server/server.hpp"`."""

import argparse
import os
import re
import sys

# What each module may include besides its own headers: whole modules, or single headers
# by their path under src/. The file commands sort their listings with the importer's
# name order and need nothing else of it.
USES = {
    'common': (),
    'importer': ('common',),
    'server': ('common',),
    'fs': ('common', 'importer/name_order.hpp'),
    'platform': ('common',),
    'shell': ('common', 'importer', 'server', 'fs', 'platform'),
}

SOURCE_SUFFIXES = ('.c', '.cc', '.cpp', '.cxx', '.h', '.hh', '.hpp', '.hxx', '.inc', '.ipp')
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def sources(folder):
    for parent, dirs, files in os.walk(folder):
        dirs.sort()
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(parent, name)


def resolve(root, including, delimiter, name):
    """The file under `root` that the include names, relative to `root`, or None."""
    folders = [os.path.dirname(including)] if delimiter == '"' else []
    folders += [os.path.join(root, 'src'), os.path.join(root, 'tests')]
    for folder in folders:
        candidate = os.path.normpath(os.path.join(folder, name))
        if os.path.isfile(candidate):
            return os.path.relpath(candidate, root)
    return None


def may_use(module, target, tests):
    """Whether a file of `module` (of its tests when `tests`) may include `target`."""
    parts = target.split(os.sep)
    if parts[0] == 'src' and len(parts) > 2:
        under_src = '/'.join(parts[1:])
        return parts[1] == module or any(
            use == parts[1] or use == under_src for use in USES[module])
    if tests and parts[0] == 'tests' and len(parts) > 2:
        return parts[1] in (module, 'support')
    return False


def allowed_text(module, tests):
    uses = (module,) + USES[module] + (('tests/support',) if tests else ())
    return ', '.join(uses)


def violations(root):
    """Every include of the tree at `root` that crosses the layers, as readable lines, and
    the number of files read."""
    found = []
    read = 0
    src = os.path.join(root, 'src')
    for entry in sorted(os.listdir(src)):
        folder = os.path.join(src, entry)
        if not os.path.isdir(folder):
            continue
        files = list(sources(folder))
        if files and entry not in USES:
            found.append(f'src/{entry}: a module with C++ files that the layers do not list')
            continue
        for path in files:
            read += 1
            found += check_file(root, path, entry, tests=False)
    for module in USES:
        folder = os.path.join(root, 'tests', module)
        if os.path.isdir(folder):
            for path in sources(folder):
                read += 1
                found += check_file(root, path, module, tests=True)
    return found, read


def check_file(root, path, module, tests):
    found = []
    with open(path, encoding='utf-8', errors='replace') as text:
        for number, line in enumerate(text, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = resolve(root, path, match.group(1), match.group(2))
            if target is not None and not may_use(module, target, tests):
                where = os.path.relpath(path, root)
                found.append(f'{where}:{number}: includes {target}, but '
                             f'{"the tests of " if tests else ""}{module} may use only '
                             f'{allowed_text(module, tests)}')
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('root', help='the top folder of the source tree')
    args = parser.parse_args()
    found, read = violations(os.path.abspath(args.root))
    for line in found:
        print(line)
    if read == 0:
        print(f'no source files under {args.root}/src: the check read nothing')
        return 1
    print(f'{read} files read; includes across the layers: {len(found)}')
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main())
