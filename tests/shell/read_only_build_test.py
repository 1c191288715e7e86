"""A build leaves its source tree as it was: a copy of the tree, made read-only, builds
the asset table with the framework's package in a build folder of its own, the copy is
unchanged afterwards, and the table is the same as the one of the build under test,
although the copy holds a stale package in its front-end folder."""
import argparse
import hashlib
import os
import shutil
import stat
import subprocess
import sys
import tempfile

# What a checkout holds besides the sources: build folders at its top, git's data,
# installed packages.
def not_sources(top):
    anywhere = shutil.ignore_patterns('.git', 'node_modules', '__pycache__')

    def ignored(folder, names):
        found = set(anywhere(folder, names))
        if os.path.samefile(folder, top):
            found |= {name for name in names if name.startswith('build')}
        return found
    return ignored


def snapshot(top):
    """Every path under `top` with its kind and, for a file, its content's digest."""
    found = {}
    for folder, folders, files in os.walk(top):
        for name in folders:
            found[os.path.relpath(os.path.join(folder, name), top)] = 'folder'
        for name in files:
            path = os.path.join(folder, name)
            with open(path, 'rb') as data:
                found[os.path.relpath(path, top)] = hashlib.sha256(data.read()).hexdigest()
    return found


def make_read_only(top):
    for folder, folders, files in os.walk(top):
        for name in files:
            path = os.path.join(folder, name)
            os.chmod(path, os.stat(path).st_mode & ~(stat.S_IWUSR | stat.S_IWGRP | stat.S_IWOTH))
    for folder, _, _ in os.walk(top, topdown=False):
        os.chmod(folder, os.stat(folder).st_mode & ~(stat.S_IWUSR | stat.S_IWGRP | stat.S_IWOTH))


def make_writable(top):
    for folder, folders, files in os.walk(top):
        os.chmod(folder, os.stat(folder).st_mode | stat.S_IWUSR)
        for name in files:
            path = os.path.join(folder, name)
            os.chmod(path, os.stat(path).st_mode | stat.S_IWUSR)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--source', required=True)
    parser.add_argument('--table', required=True, help="the build under test's generated asset table")
    args = parser.parse_args()

    scratch = tempfile.mkdtemp(prefix='kestro-read-only-')
    source = os.path.join(scratch, 'source')
    build = os.path.join(scratch, 'build')
    failures = []
    try:
        shutil.copytree(args.source, source, ignore=not_sources(args.source), symlinks=True)
        # A package that an older build wrote into the front-end folder changes nothing.
        stale = os.path.join(source, 'src', 'view', 'pkg')
        shutil.rmtree(stale, ignore_errors=True)
        os.makedirs(stale)
        for name in ('kestro.js', 'stale.js'):
            with open(os.path.join(stale, name), 'w') as planted:
                planted.write('export const stale = true;\n')
        before = snapshot(source)
        make_read_only(source)  # binding for a plain user; the snapshot catches root's writes
        for step in (['cmake', '-S', source, '-B', build, '-G', 'Ninja', '-DCMAKE_BUILD_TYPE=RelWithDebInfo'],
                     ['cmake', '--build', build, '-j', '4', '--target', 'kestro_asset_table']):
            result = subprocess.run(step, capture_output=True, text=True)
            if result.returncode != 0:
                failures.append(' '.join(step) + ' failed:\n' + result.stdout + result.stderr)
                break
        make_writable(source)
        after = snapshot(source)
        for path in sorted(set(before) | set(after)):
            if before.get(path) != after.get(path):
                failures.append('the build changed the source tree: ' + path)
        if not failures:
            with open(os.path.join(build, 'src', 'shell', 'compiled_assets.cpp'), 'rb') as made, \
                    open(args.table, 'rb') as tested:
                if made.read() != tested.read():
                    failures.append('the asset table built from the copy differs from ' + args.table)
    finally:
        make_writable(scratch)
        shutil.rmtree(scratch, ignore_errors=True)
    for failure in failures:
        print(failure)
    sys.exit(1 if failures else 0)


if __name__ == '__main__':
    main()
