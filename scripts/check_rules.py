#!/usr/bin/env python3
"""Checks Quorvane's layering rules on the sources under src/ and prints each violation as
FILE:LINE: message.  Exits 1 when there is one, 2 when it cannot check.

  - src/core includes nothing of ours outside src/core, and of Qt only QtCore;
  - engines (src/*/engine, src/core) and src/cli include no ui/, widgets/ or app/ header and no
    Qt widget header (QtWidgets, QtPrintSupport or any *Widgets module);
  - a ui/ folder and src/widgets include no app/ header; src/widgets includes no ui/ header;
  - only src/core/fs/pathcodec.* calls QFile::encodeName / QFile::decodeName: every other path
    goes through core::encodePath / core::decodePath;
  - engines turn no QString into bytes by themselves (toUtf8, toLocal8Bit, toStdString,
    qPrintable, qUtf8Printable) and walk no folder with QDirIterator: a file name goes through
    the path codec and a walk through core::FolderWalker.  Text that is not a file name (a pass
    phrase, a report's cells, a sort key) says so on the line, or on a comment line right above:
        // rules: text, not a path
  - the subsystems (the folders right under src/) include each other without a circle.
Our headers count in either form, "a/b.h" or <a/b.h>.

Usage: check_rules.py [ROOT]   QV_QT_HEADERS names Qt's include folder when it is not found.
"""
import os
import re
import subprocess
import sys
from collections import defaultdict

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
ENCODE_NAME = re.compile(r'\bQFile\s*::\s*(encodeName|decodeName)\b')
SOURCE_EXT = ('.cpp', '.h', '.hpp', '.cc')
GENERATED = re.compile(r'(\.moc$|^moc_|^ui_|^qrc_|_autogen/)')
# Ways to turn a QString into bytes without the path codec.
TO_BYTES = re.compile(r'(\.|->)\s*(toUtf8|toLocal8Bit|toStdString)\s*\(|\b(qPrintable|qUtf8Printable)\s*\(')
DIR_ITERATOR = re.compile(r'\bQDirIterator\b')
TEXT_NOT_PATH = re.compile(r'//\s*rules:\s*text, not a path\b')


def strip_comments(text):
    """Blanks comments and string contents but keeps every newline, so line numbers hold."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith('//', i):
            j = text.find('\n', i)
            i = n if j < 0 else j
        elif text.startswith('/*', i):
            j = text.find('*/', i + 2)
            j = n if j < 0 else j + 2
            out.append('\n' * text.count('\n', i, j))
            i = j
        elif c == '"' or c == "'":
            # Keep the quotes of an #include "..." line; blank other literals' contents.
            line_start = text.rfind('\n', 0, i) + 1
            if INCLUDE.match(text[line_start:text.find('\n', i) if text.find('\n', i) >= 0 else n]):
                j = text.find('\n', i)
                j = n if j < 0 else j
                out.append(text[i:j])
                i = j
                continue
            if c == '"' and i > 0 and text[i - 1] == 'R':
                m = re.match(r'"([^(\s]*)\(', text[i:])
                if m:
                    end = text.find(')' + m.group(1) + '"', i)
                    end = n if end < 0 else end + len(m.group(1)) + 2
                    out.append('""' + '\n' * text.count('\n', i, end))
                    i = end
                    continue
            j = i + 1
            while j < n and text[j] != c and text[j] != '\n':
                j += 2 if text[j] == '\\' else 1
            out.append(c + c)
            i = min(j + 1, n)
        else:
            out.append(c)
            i += 1
    return ''.join(out)


def qt_header_dir():
    env = os.environ.get('QV_QT_HEADERS')
    if env:
        return env if os.path.isdir(os.path.join(env, 'QtCore')) else None
    try:
        d = subprocess.run(['pkg-config', '--variable=includedir', 'Qt6Core'], capture_output=True,
                           text=True, check=False).stdout.strip()
        if d and os.path.isdir(os.path.join(d, 'QtCore')):
            return d
    except OSError:
        pass
    for d in ('/usr/include/x86_64-linux-gnu/qt6', '/usr/include/qt6'):
        if os.path.isdir(os.path.join(d, 'QtCore')):
            return d
    return None


def qt_modules(qt_dir):
    """Maps a Qt header name (QWidget, qwidget.h) to the modules that ship it."""
    owners = defaultdict(set)
    for module in os.listdir(qt_dir):
        path = os.path.join(qt_dir, module)
        if not module.startswith('Qt') or not os.path.isdir(path):
            continue
        for name in os.listdir(path):
            owners[name].add(module)
    return owners


def is_widget_module(module):
    return module.endswith('Widgets') or module == 'QtPrintSupport'


class Checker:
    def __init__(self, root, qt_owners):
        self.root = root
        self.src = os.path.join(root, 'src')
        self.qt_owners = qt_owners
        self.qt_dirs = {m for mods in qt_owners.values() for m in mods}
        self.violations = []
        # (from subsystem, to subsystem) -> [(file, line)]
        self.edges = defaultdict(list)

    def report(self, rel, line, message):
        self.violations.append((rel, line, message))

    def resolve(self, rel_dir, target, quoted):
        """Path (relative to src/) of one of our includes, or None for a system header.
        "x.h" is looked for beside the file first, then from src/; "./x.h" and "../x.h" only
        beside the file; <a/b.h> is ours when a/ is a folder under src/."""
        if not quoted:
            first = target.split('/', 1)[0]
            if '/' in target and os.path.isdir(os.path.join(self.src, first)):
                return os.path.normpath(target)
            return None
        beside = os.path.normpath(os.path.join(rel_dir, target))
        if target.startswith(('./', '../')) or os.path.isfile(os.path.join(self.src, beside)):
            return beside
        return os.path.normpath(target)

    def qt_modules_of(self, target):
        first = target.split('/', 1)[0]
        if first in self.qt_dirs:
            return {first}
        return self.qt_owners.get(target, set())

    def check_file(self, path):
        rel_src = os.path.relpath(path, self.src)           # e.g. explorer/ui/child.cpp
        rel = os.path.relpath(path, self.root)              # e.g. src/explorer/ui/child.cpp
        parts = rel_src.split(os.sep)
        sub = parts[0] if len(parts) > 1 else ''
        role = parts[1] if len(parts) > 2 else ''
        in_core = sub == 'core'
        is_engine = in_core or role == 'engine'
        # quorvane-cli links the engines only, so it includes what an engine may.
        no_windows = is_engine or sub == 'cli'
        is_ui = role == 'ui'
        in_widgets = sub == 'widgets'
        rel_dir = os.path.dirname(rel_src)
        may_encode = rel_src.startswith('core/fs/pathcodec.')

        with open(path, encoding='utf-8', errors='surrogateescape') as f:
            raw = f.read().split('\n')
        code = strip_comments('\n'.join(raw)).split('\n')

        def says_text(lineno):
            if TEXT_NOT_PATH.search(raw[lineno - 1]):
                return True
            above = raw[lineno - 2].strip() if lineno > 1 else ''
            return above.startswith('//') and TEXT_NOT_PATH.search(above) is not None

        for lineno, line in enumerate(code, 1):
            if not may_encode:
                m = ENCODE_NAME.search(line)
                if m:
                    self.report(rel, lineno, f'QFile::{m.group(1)} outside core/fs/pathcodec: '
                                             'use core::encodePath / core::decodePath')
            if is_engine and not may_encode:
                m = TO_BYTES.search(line)
                if m and not says_text(lineno):
                    self.report(rel, lineno, f'engine turns a string into bytes ({m.group(2) or m.group(3)}): '
                                             'a file name goes through core::encodePath; other text says '
                                             '"// rules: text, not a path"')
                if DIR_ITERATOR.search(line):
                    self.report(rel, lineno, 'engine uses QDirIterator: walk with core::FolderWalker')
            m = INCLUDE.match(line)
            if not m:
                continue
            quoted, target = m.group(1) == '"', m.group(2).strip()
            dep = None if GENERATED.search(target) else self.resolve(rel_dir, target, quoted)
            if dep is not None:
                shown = f'"{target}"' if quoted else f'<{target}>'
                dep_parts = dep.split(os.sep)
                dep_sub = dep_parts[0] if len(dep_parts) > 1 else ''
                dep_role = dep_parts[1] if len(dep_parts) > 2 else ''
                exists = os.path.isfile(os.path.join(self.src, dep))
                if dep.startswith('..') or (not exists and not dep_sub):
                    if in_core:
                        self.report(rel, lineno, f'core includes {shown}, which is not under src/core')
                    continue
                if in_core and dep_sub != 'core':
                    self.report(rel, lineno, f'core includes {shown} from outside src/core')
                if no_windows and (dep_role == 'ui' or dep_sub in ('widgets', 'app')):
                    self.report(rel, lineno, f'{"cli" if sub == "cli" else "engine"} includes window code {shown}')
                if (is_ui or in_widgets) and dep_sub == 'app' and sub != 'app':
                    self.report(rel, lineno, f'{"ui" if is_ui else "widgets"} code includes app header {shown}')
                if in_widgets and dep_role == 'ui' and dep_sub != 'app':
                    self.report(rel, lineno, f'widgets includes subsystem window header {shown}')
                if sub and dep_sub and dep_sub != sub:
                    self.edges[(sub, dep_sub)].append((rel, lineno))
            elif not quoted:
                modules = self.qt_modules_of(target)
                if not modules:
                    continue
                if in_core and 'QtCore' not in modules:
                    self.report(rel, lineno, f'core includes <{target}> from {"/".join(sorted(modules))}: '
                                             'core is Qt Core only')
                elif no_windows and all(is_widget_module(mod) for mod in modules):
                    self.report(rel, lineno, f'{"cli" if sub == "cli" else "engine"} includes widget header <{target}>')

    def check_cycles(self):
        graph = defaultdict(set)
        for (a, b) in self.edges:
            graph[a].add(b)
        nodes = sorted(set(graph) | {b for bs in graph.values() for b in bs})
        # Tarjan's strongly connected components.
        index, low, on_stack, stack, sccs = {}, {}, set(), [], []

        def visit(v):
            index[v] = low[v] = len(index)
            stack.append(v)
            on_stack.add(v)
            for w in sorted(graph[v]):
                if w not in index:
                    visit(w)
                    low[v] = min(low[v], low[w])
                elif w in on_stack:
                    low[v] = min(low[v], index[w])
            if low[v] == index[v]:
                comp = []
                while True:
                    w = stack.pop()
                    on_stack.discard(w)
                    comp.append(w)
                    if w == v:
                        break
                sccs.append(sorted(comp))

        for v in nodes:
            if v not in index:
                visit(v)
        for comp in sccs:
            if len(comp) < 2:
                continue
            members = set(comp)
            cycle = self.shortest_cycle(graph, comp[0], members)
            self.report('src', 0, 'include circle between subsystems: ' + ' -> '.join(cycle)
                        + f' (all of {", ".join(comp)} reach each other)')
            # Every include between two members lies on some circle: list them all.
            for (a, b), sites in sorted(self.edges.items()):
                if a in members and b in members:
                    for rel, line in sites:
                        self.report(rel, line, f'{a} -> {b}: part of the include circle among {", ".join(comp)}')

    @staticmethod
    def shortest_cycle(graph, start, members):
        """Breadth-first from start back to start, inside one component."""
        prev = {start: None}
        queue = [start]
        while queue:
            v = queue.pop(0)
            for w in sorted(graph[v]):
                if w not in members:
                    continue
                if w == start:
                    path = [v]
                    while prev[path[-1]] is not None:
                        path.append(prev[path[-1]])
                    return list(reversed(path)) + [start]
                if w not in prev:
                    prev[w] = v
                    queue.append(w)
        return [start]

    def run(self):
        for dirpath, dirnames, filenames in os.walk(self.src):
            dirnames.sort()
            for name in sorted(filenames):
                if name.endswith(SOURCE_EXT):
                    self.check_file(os.path.join(dirpath, name))
        self.check_cycles()
        return self.violations


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..'))
    if not os.path.isdir(os.path.join(root, 'src')):
        print(f'check-rules: no src/ in {root}', file=sys.stderr)
        return 2
    qt_dir = qt_header_dir()
    if not qt_dir:
        print('check-rules: Qt 6 headers not found (scripts/deps.sh installs them; or set QV_QT_HEADERS)',
              file=sys.stderr)
        return 2
    violations = Checker(root, qt_modules(qt_dir)).run()
    for rel, line, message in violations:
        print(f'{rel}:{line}: {message}' if line else f'{rel}: {message}')
    if violations:
        files = len({v[0] for v in violations if v[1]})
        print(f'check-rules: {sum(1 for v in violations if v[1])} violations in {files} files')
        return 1
    print('check-rules: no violation')
    return 0


if __name__ == '__main__':
    sys.exit(main())
