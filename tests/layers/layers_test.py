#!/usr/bin/env python3
"""The layer check catches includes that cross the layers, however they are spelled, and
lets every allowed one pass. Each case plants one include in a small tree of its own."""

import os
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # a test leaves the source tree as it was
import layers  # noqa: E402

# Headers the planted includes can reach, one or two a module.
HEADERS = ('src/common/utf8.hpp', 'src/importer/name_order.hpp', 'src/importer/zip_reader.hpp',
           'src/server/server.hpp', 'src/fs/paths.hpp', 'src/platform/app.hpp', 'src/shell/setup.hpp',
           'tests/support/permission_override.hpp', 'tests/fs/fs_fixture.hpp')

# (the including file, its include line, what the check makes of it: a header of the tree
# that the file may use, one that it may not, or a header from outside the tree)
ALLOWED, REFUSED, OUTSIDE = 'allowed', 'refused', 'outside'
CASES = (
    ('src/common/utf8.cpp', '#include "common/utf8.hpp"', ALLOWED),
    ('src/common/utf8.cpp', '#include "importer/name_order.hpp"', REFUSED),
    ('src/importer/extract.cpp', '#include "zip_reader.hpp"', ALLOWED),
    ('src/importer/extract.cpp', '#include "common/utf8.hpp"', ALLOWED),
    ('src/importer/extract.cpp', '#include "server/server.hpp"', REFUSED),
    ('src/server/server.cpp', '#include "fs/paths.hpp"', REFUSED),
    ('src/fs/listing.cpp', '#include "importer/name_order.hpp"', ALLOWED),
    ('src/fs/listing.cpp', '#include "importer/zip_reader.hpp"', REFUSED),
    ('src/fs/listing.cpp', '#include "../server/server.hpp"', REFUSED),
    ('src/fs/listing.cpp', '#include <server/server.hpp>', REFUSED),
    ('src/fs/listing.cpp', '  #  include "platform/app.hpp"  // spaced', REFUSED),
    ('src/fs/listing.cpp', '#include "support/permission_override.hpp"', REFUSED),
    ('src/fs/listing.cpp', '#include <gtk/gtk.h>', OUTSIDE),
    ('src/platform/app.cpp', '#include "common/utf8.hpp"', ALLOWED),
    ('src/platform/app.cpp', '#include "shell/setup.hpp"', REFUSED),
    ('src/shell/setup.cpp', '#include "platform/app.hpp"', ALLOWED),
    ('src/shell/setup.cpp', '#include "fs/paths.hpp"', ALLOWED),
    ('tests/fs/listing_test.cpp', '#include "fs_fixture.hpp"', ALLOWED),
    ('tests/fs/listing_test.cpp', '#include "support/permission_override.hpp"', ALLOWED),
    ('tests/fs/listing_test.cpp', '#include "importer/name_order.hpp"', ALLOWED),
    ('tests/fs/listing_test.cpp', '#include "shell/setup.hpp"', REFUSED),
    ('tests/server/fuzz/request_fuzz.cpp', '#include "../../fs/fs_fixture.hpp"', REFUSED),
    ('tests/shell/commands_test.cpp', '#include "server/server.hpp"', ALLOWED),
)


def write(root, path, text=''):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, 'w') as out:
        out.write(text)


class PlantedIncludes(unittest.TestCase):
    def test_each_case(self):
        for including, line, verdict in CASES:
            with self.subTest(including=including, line=line), tempfile.TemporaryDirectory() as root:
                for header in HEADERS:
                    write(root, header)
                write(root, including, '// A planted include.\n' + line + '\n')
                match = layers.INCLUDE.match(line)
                self.assertIsNotNone(match)
                target = layers.resolve(root, os.path.join(root, including), match.group(1), match.group(2))
                self.assertEqual(target is None, verdict == OUTSIDE, target)
                found, _ = layers.violations(root)
                if verdict == REFUSED:
                    self.assertEqual(len(found), 1, found)
                    self.assertTrue(found[0].startswith(including + ':2: includes ' + target + ', but '), found)
                else:
                    self.assertEqual(found, [])

    def test_a_module_the_layers_do_not_know_is_refused(self):
        with tempfile.TemporaryDirectory() as root:
            write(root, 'src/common/utf8.hpp')
            write(root, 'src/extras/extra.cpp', '#include "common/utf8.hpp"\n')
            write(root, 'src/view/index.html', '<p>no C++ here</p>\n')
            found, _ = layers.violations(root)
            self.assertEqual(found, ['src/extras: a module with C++ files that the layers do not list'])


if __name__ == '__main__':
    unittest.main()
