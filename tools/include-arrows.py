#!/usr/bin/env python3
"""Counts the includes that run back up among the files of one folder.

Each header belongs to the .cpp files of the folder that define what it
declares (a function of its namespace, or a member of a class it declares;
definitions inside an anonymous namespace are the file's own). An include is
an arrow from the including .cpp file (or from the files a header belongs
to, for an include in a header) to each file the included header belongs
to; an arrow inside an include cycle (a strongly connected set of files)
runs back up. Test-only headers (*_testing.h) are left out.

Usage: tools/include-arrows.py <folder> <include prefix>   (prints the arrows and their count)"""
import os, re, sys
from collections import defaultdict

folder, prefix = sys.argv[1], sys.argv[2]
files = sorted(f for f in os.listdir(folder) if f.endswith(('.cpp', '.h')) and not f.endswith('_testing.h'))
raw = {f: open(os.path.join(folder, f)).read() for f in files}


def strip(s):
    s = re.sub(r'//[^\n]*', '', s)
    s = re.sub(r'/\*.*?\*/', '', s, flags=re.S)
    return re.sub(r'"(\\.|[^"\\])*"', '""', s)


SIG = re.compile(r'\b((?:\w+::)*~?\w+)\s*\(')


def scan(s):
    """Yields (namespace path, qualified name, 'def'|'decl') for the function
    signatures outside classes and function bodies, and (path, class, 'class')."""
    s = strip(s)
    out = []
    stack = []  # one entry per open brace: a namespace name, '' anonymous, None other
    i, n = 0, len(s)
    statement_start = 0
    while i < n:
        c = s[i]
        if c == '{':
            head = s[statement_start:i]
            m = re.search(r'\bnamespace\s*(\w*)\s*$', head)
            if m:
                stack.append(m.group(1))
            else:
                if all(x is not None for x in stack):
                    cm = re.search(r'\b(class|struct)\s+(\w+)[^;()]*$', head)
                    if cm:
                        out.append(([x for x in stack], cm.group(2), 'class'))
                    else:
                        sm = None
                        for sm in SIG.finditer(head):
                            break
                        if sm and re.search(r'\)\s*(const\s*)?(override\s*)?(noexcept\s*)?$', head) and \
                                not re.match(r'\s*(if|for|while|switch|return)\b', head[sm.start():]):
                            out.append(([x for x in stack], sm.group(1), 'def'))
                stack.append(None)
            i += 1
            statement_start = i
        elif c == '}':
            if stack:
                stack.pop()
            i += 1
            statement_start = i
        elif c == ';':
            if all(x is not None for x in stack):
                head = s[statement_start:i]
                sm = None
                for sm in SIG.finditer(head):
                    break
                if sm and not re.search(r'\b(class|struct|using|typedef|return)\b', head[:sm.start()]) and \
                        re.search(r'\)\s*(const\s*)?(noexcept\s*)?$', head) and '=' not in head[:sm.start()]:
                    out.append(([x for x in stack], sm.group(1), 'decl'))
            i += 1
            statement_start = i
        elif c == '#':
            j = s.find('\n', i)
            i = n if j < 0 else j + 1
            statement_start = i
        else:
            i += 1
    return out


def qualify(path, name):
    if '' in path:
        return None  # anonymous namespace: the file's own
    return '::'.join([p for p in path] + [name])


defined = defaultdict(set)
declared = defaultdict(set)
for f in files:
    for path, name, kind in scan(raw[f]):
        q = qualify(path, name)
        if q is None:
            continue
        if kind == 'def' and f.endswith('.cpp'):
            parts = q.split('::')
            defined[f].add(q)
            if len(parts) >= 2:
                defined[f].add('::'.join(parts[:-1]))  # a member: its class
        elif kind in ('decl', 'class') and f.endswith('.h'):
            declared[f].add(q)

cpps = [f for f in files if f.endswith('.cpp')]
owners = {h: {c for c in cpps if defined[c] & declared[h]} for h in files if h.endswith('.h')}
for h in owners:
    own = h[:-2] + '.cpp'
    if own in raw:
        owners[h].add(own)

def find(x):
    return x
name = {c: c[:-4] for c in cpps}

def includes(f):
    return [m.group(1) for m in re.finditer(r'#include\s+"' + re.escape(prefix) + r'([\w.]+)"', raw[f])]

def modules_of(f):
    return {find(f)} if f.endswith('.cpp') else {find(c) for c in owners.get(f, ())}

edges = set()
for f in files:
    for h in includes(f):
        if h not in raw:
            continue
        for a in modules_of(f):
            for b in modules_of(h):
                if a != b:
                    edges.add((a, b))

graph = defaultdict(set)
for a, b in edges:
    graph[a].add(b)
index, low, stack, on, comp = {}, {}, [], set(), {}
count = [0]
def visit(v):
    index[v] = low[v] = count[0]; count[0] += 1
    stack.append(v); on.add(v)
    for w in sorted(graph[v]):
        if w not in index:
            visit(w); low[v] = min(low[v], low[w])
        elif w in on:
            low[v] = min(low[v], index[w])
    if low[v] == index[v]:
        while True:
            w = stack.pop(); on.discard(w); comp[w] = v
            if w == v:
                break
sys.setrecursionlimit(10000)
for v in sorted(set(graph) | {b for _, b in edges}):
    if v not in index:
        visit(v)
back = sorted((name[a], name[b]) for a, b in edges if comp[a] == comp[b])
for a, b in back:
    print(f'{a} -> {b}')
print(len(back))
