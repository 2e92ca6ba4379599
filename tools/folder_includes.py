#!/usr/bin/env python3
"""Counts the includes between the folders of one top-level folder and finds its include cycles.

Every #include "TOP/..." of a file under TOP/ whose target is in another folder of TOP/ counts
once for the pair (the file's folder, the target's folder); "." stands for the files directly in
TOP/. Tests and test helpers (*_test.cpp, *_nettest.cpp, *_fuzz.cpp, *Testing.h and the folder
testing/) are counted apart, and the cycles are those of the other files.

    tools/folder_includes.py TOP [--root DIR]

prints, per pair of folders, the includes each way, then the strongly connected components of
more than one folder and how many folders they hold (0: the folders form layers).
"""

import argparse
import collections
import os
import re

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
TEST = re.compile(r'(_test|_nettest|_fuzz)\.cpp$|Testing\.h$')


def folder_of(path):
    parts = path.split('/')
    return parts[1] if len(parts) > 2 else '.'


def count(root, top):
    edges = {False: collections.Counter(), True: collections.Counter()}
    for directory, _, names in os.walk(os.path.join(root, top)):
        for name in names:
            if not re.search(r'\.(h|cpp|inc)$', name):
                continue
            full = os.path.join(directory, name)
            path = os.path.relpath(full, root)
            source = folder_of(path)
            is_test = bool(TEST.search(path)) or source == 'testing'
            with open(full, errors='replace') as text:
                for line in text:
                    match = INCLUDE.match(line)
                    if match and match.group(1).startswith(top + '/'):
                        target = folder_of(match.group(1))
                        if target != source:
                            edges[is_test][(source, target)] += 1
    return edges


def cycles(edges):
    """The strongly connected components of more than one folder (Tarjan)."""
    graph = collections.defaultdict(set)
    for source, target in edges:
        graph[source].add(target)
    nodes = sorted({folder for pair in edges for folder in pair})
    index, low, stack, on_stack, found = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for other in sorted(graph[node]):
            if other not in index:
                visit(other)
                low[node] = min(low[node], low[other])
            elif other in on_stack:
                low[node] = min(low[node], index[other])
        if low[node] == index[node]:
            component = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                component.append(member)
                if member == node:
                    break
            if len(component) > 1:
                found.append(sorted(component))

    for node in nodes:
        if node not in index:
            visit(node)
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('top')
    parser.add_argument('--root', default='.')
    args = parser.parse_args()
    edges = count(args.root, args.top.strip('/'))
    for is_test in (False, True):
        counted = edges[is_test]
        print('tests and test helpers:' if is_test else 'other files:')
        for first, second in sorted({tuple(sorted(pair)) for pair in counted}):
            print(f'  {first:18} -> {second:18} {counted[(first, second)]:4}   '
                  f'{second:18} -> {first:18} {counted[(second, first)]:4}')
        print(f'  {sum(counted.values())} includes between folders')
    components = cycles(edges[False])
    print('cycles (other files):', '; '.join(' '.join(c) for c in components) or 'none')
    print('folders in cycles:', sum(len(c) for c in components))


if __name__ == '__main__':
    main()
