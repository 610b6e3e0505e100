#!/usr/bin/env python3
"""The layering check (scripts/check_rules.py) on small made-up trees: each rule reports its
violation at the right line, allowed code passes, and the real tree passes.

Usage: test_check_rules.py SOURCE_DIR   (the checkout whose scripts/check_rules.py and src/ to use)
"""
import os
import subprocess
import sys
import tempfile
import unittest

SOURCE_DIR = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else
                             os.path.join(os.path.dirname(__file__), '..', '..'))
CHECKER = os.path.join(SOURCE_DIR, 'scripts', 'check_rules.py')

# A tree that keeps every rule: core, one subsystem's engine and window, the shared widgets,
# the program and the command line tool.
CLEAN_TREE = {
    'src/core/fs/pathcodec.h': '#pragma once\n#include <QString>\n',
    'src/core/fs/pathcodec.cpp': ('#include "core/fs/pathcodec.h"\n#include <QFile>\n'
                                  'QByteArray encodePath(const QString &p) { return p.toUtf8(); }\n'
                                  'QString d(const QByteArray &b) { return QFile::decodeName(b); }\n'),
    'src/core/text.h': '#pragma once\n#include <QString>\n#include <sys/stat.h>\n',
    'src/foo/engine/scan.h': '#pragma once\n#include "core/text.h"\n#include <core/fs/pathcodec.h>\n',
    'src/foo/engine/scan.cpp': ('#include "scan.h"\n#include <QImage>\n'
                                '// path.toUtf8() and QDirIterator are only named here\n'
                                'const char *s = "QDirIterator it; x.toUtf8()";\n'
                                'QByteArray a = name.toUtf8(); // rules: text, not a path (a sort key)\n'
                                '// rules: text, not a path (the pass phrase)\n'
                                'QByteArray b = phrase.toLocal8Bit();\n'),
    'src/bar/engine/list.h': '#pragma once\n#include "foo/engine/scan.h"\n',
    'src/foo/ui/window.h': ('#pragma once\n#include <QWidget>\n#include "widgets/box.h"\n'
                            '#include "foo/engine/scan.h"\n#include <core/text.h>\n'),
    'src/foo/ui/window.cpp': ('#include "window.h"\n#include <QDirIterator>\n'
                              'QByteArray w = text.toUtf8();\n'),
    'src/widgets/box.h': '#pragma once\n#include <QtWidgets/QDialog>\n#include "core/text.h"\n',
    'src/app/mainwindow.h': '#pragma once\n#include "foo/ui/window.h"\n#include <widgets/box.h>\n',
    'src/cli/main.cpp': '#include "foo/engine/scan.h"\n#include <cstdio>\nstd::string s = a.toStdString();\n',
}

# A stand-in for Qt's include folder: which module ships which header.
QT_HEADERS = {
    'QtCore': ['QString', 'QFile', 'QDirIterator', 'QByteArray'],
    'QtGui': ['QImage'],
    'QtWidgets': ['QWidget', 'QDialog'],
    'QtPrintSupport': ['QPrinter'],
}


def write_tree(root, files):
    for rel, text in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'w', encoding='utf-8') as f:
            f.write(text)


class CheckRules(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.qt = os.path.join(self.tmp.name, 'qt')
        for module, headers in QT_HEADERS.items():
            write_tree(self.qt, {f'{module}/{h}': '' for h in headers})

    def tearDown(self):
        self.tmp.cleanup()

    def check(self, root, qt_headers=True):
        env = dict(os.environ)
        if qt_headers:
            env['QV_QT_HEADERS'] = self.qt
        r = subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True, env=env)
        return r.returncode, r.stdout + r.stderr

    def tree(self, name, extra):
        root = os.path.join(self.tmp.name, name)
        write_tree(root, {**CLEAN_TREE, **extra})
        return root

    def test_clean_tree_passes(self):
        code, out = self.check(self.tree('clean', {}))
        self.assertEqual(code, 0, out)
        self.assertIn('no violation', out)

    def test_each_rule_fails_on_its_violation(self):
        # (case, file, text whose last line breaks the rule, words the report must hold)
        cases = [
            ('core includes a subsystem', 'src/core/bad.cpp', '#include "foo/engine/scan.h"\n',
             'core includes "foo/engine/scan.h" from outside src/core'),
            ('core includes a subsystem in brackets', 'src/core/bad.cpp', '#include <foo/engine/scan.h>\n',
             'core includes <foo/engine/scan.h> from outside src/core'),
            ('core includes Qt Gui', 'src/core/bad.h', '#pragma once\n#include <QImage>\n',
             'core includes <QImage> from QtGui: core is Qt Core only'),
            ('engine includes a window', 'src/foo/engine/bad.cpp', '#include "foo/ui/window.h"\n',
             'engine includes window code "foo/ui/window.h"'),
            ('engine includes widgets/', 'src/foo/engine/bad.cpp', '#include "widgets/box.h"\n',
             'engine includes window code "widgets/box.h"'),
            ('engine includes widgets/ by a relative path', 'src/foo/engine/bad.cpp',
             '#include "../../widgets/box.h"\n', 'engine includes window code "../../widgets/box.h"'),
            ('engine includes app/ in brackets', 'src/foo/engine/bad.cpp', '#include <app/mainwindow.h>\n',
             'engine includes window code <app/mainwindow.h>'),
            ('core includes widgets/ in brackets', 'src/core/bad.cpp', '#include <widgets/box.h>\n',
             'engine includes window code <widgets/box.h>'),
            ('engine includes a Qt widget header', 'src/foo/engine/bad.cpp', '#include <QWidget>\n',
             'engine includes widget header <QWidget>'),
            ('engine includes QtPrintSupport', 'src/bar/engine/bad.cpp', '#include <QtPrintSupport/QPrinter>\n',
             'engine includes widget header <QtPrintSupport/QPrinter>'),
            ('window includes app/', 'src/foo/ui/bad.cpp', '#include "app/mainwindow.h"\n',
             'ui code includes app header "app/mainwindow.h"'),
            ('window includes app/ in brackets', 'src/foo/ui/bad.cpp', '#include <app/mainwindow.h>\n',
             'ui code includes app header <app/mainwindow.h>'),
            ('widgets include app/ in brackets', 'src/widgets/bad.cpp', '#include <app/mainwindow.h>\n',
             'widgets code includes app header <app/mainwindow.h>'),
            ('widgets include a window', 'src/widgets/bad.cpp', '#include "foo/ui/window.h"\n',
             'widgets includes subsystem window header "foo/ui/window.h"'),
            ('cli includes a window', 'src/cli/bad.cpp', '#include "foo/ui/window.h"\n',
             'cli includes window code "foo/ui/window.h"'),
            ('cli includes a window in brackets', 'src/cli/bad.cpp', '#include <foo/ui/window.h>\n',
             'cli includes window code <foo/ui/window.h>'),
            ('cli includes widgets/', 'src/cli/bad.cpp', '#include "widgets/box.h"\n',
             'cli includes window code "widgets/box.h"'),
            ('cli includes a Qt widget header', 'src/cli/bad.cpp', '#include <QDialog>\n',
             'cli includes widget header <QDialog>'),
            ('QFile::encodeName outside the codec', 'src/foo/ui/bad.cpp', 'auto b = QFile::encodeName(p);\n',
             'QFile::encodeName outside core/fs/pathcodec'),
            ('toUtf8 in an engine', 'src/foo/engine/bad.cpp', 'int x;\nauto b = path.toUtf8();\n',
             'engine turns a string into bytes (toUtf8)'),
            ('toLocal8Bit in core', 'src/core/fs/bad.cpp', 'auto b = p->toLocal8Bit();\n',
             'engine turns a string into bytes (toLocal8Bit)'),
            ('toLocal8Bit beside the codec', 'src/core/fs/pathcodec2.cpp', 'auto b = p.toLocal8Bit ();\n',
             'engine turns a string into bytes (toLocal8Bit)'),
            ('toStdString in an engine', 'src/foo/engine/bad.h', 'std::string s = p.toStdString();\n',
             'engine turns a string into bytes (toStdString)'),
            ('qPrintable in an engine', 'src/foo/engine/bad.cpp', 'fopen(qPrintable(p), "r");\n',
             'engine turns a string into bytes (qPrintable)'),
            ('an exemption two lines up does not count', 'src/foo/engine/bad.cpp',
             '// rules: text, not a path\nint x;\nauto b = path.toUtf8();\n',
             'engine turns a string into bytes (toUtf8)'),
            ('an exemption for something else does not count', 'src/foo/engine/bad.cpp',
             'auto b = path.toUtf8(); // rules: a path\n', 'engine turns a string into bytes (toUtf8)'),
            ('QDirIterator in an engine', 'src/foo/engine/bad.cpp', 'QDirIterator it(dir);\n',
             'engine uses QDirIterator'),
            ('QDirIterator in core, exemption or not', 'src/core/bad.cpp',
             'QDirIterator it(dir); // rules: text, not a path\n', 'engine uses QDirIterator'),
            ('include circle', 'src/foo/engine/bad.cpp', '#include "bar/engine/list.h"\n',
             'foo -> bar: part of the include circle among bar, foo'),
        ]
        for i, (case, rel, text, expected) in enumerate(cases):
            with self.subTest(case):
                root = self.tree(f'case{i}', {rel: text})
                code, out = self.check(root)
                self.assertEqual(code, 1, out)
                line = text.count('\n')
                self.assertIn(f'{rel}:{line}: {expected}', out)

    def test_cannot_check_is_not_a_pass(self):
        root = self.tree('noqt', {})
        env = dict(os.environ, QV_QT_HEADERS=os.path.join(self.tmp.name, 'nowhere'))
        r = subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True, env=env)
        self.assertEqual(r.returncode, 2, r.stdout + r.stderr)
        self.assertIn('Qt 6 headers not found', r.stderr)
        code, out = self.check(os.path.join(self.tmp.name, 'no such tree'))
        self.assertEqual(code, 2, out)

    def test_real_tree_passes(self):
        code, out = self.check(SOURCE_DIR, qt_headers=False)
        self.assertEqual(code, 0, out)


if __name__ == '__main__':
    unittest.main()
