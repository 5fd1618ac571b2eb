#!/usr/bin/python3
"""Checks that the libraries' dependencies point down only.

Reads the target graph CMake writes (cmake --graphviz) and fails when
 - the libraries' links form a cycle (then no layering exists), or
 - a library reaches, directly or through others, what lies above it: the
   shared state, the data layer, the report layer, the modal seam's
   interface, the core under each page and the programs without a window
   never reach Qt Widgets; the login window and the launcher never reach the
   desk's widget library, and the report layer not the Qt prompter either.
Prints each library with its layer (0: links none of ours) and what it links.
"""
import collections
import re
import sys

# Never Qt Widgets: the lowest layers, the report layer, the modal seam's
# interface, the core under each page (it returns what happened, the page
# shows it), and the programs without a window.
WIDGET_FREE = [
    "vellacor_core", "vellacor_runtime", "vellacor_db", "vellacor_texts", "vellacor_desk", "vellacor_verification",
    "vellacor_report", "vellacor_prompter",
    "vellacor_importparsing", "vellacor_import", "vellacor_print", "vellacor_search", "vellacor_export",
    "vellacor_login", "vellacor_historyreports",
    "vellacor_verifier", "vellacor_cli", "vellacor-cli", "vellacor-verifica", "vellacor-admin", "vellacor-passwd",
]
NEVER_REACHES = {lib: ["Qt6::Widgets"] for lib in WIDGET_FREE}
NEVER_REACHES.update({
    "vellacor_report": ["vellacor_ui", "vellacor_qtprompter"],
    "vellacor_launcher": ["vellacor_ui"],
    "vellacor_loginwindow": ["vellacor_ui"],
})

def read_graph(dot_path):
    edges = collections.defaultdict(set)
    for line in open(dot_path, encoding="utf-8"):
        m = re.search(r'//\s*(\S+)\s*->\s*(\S+)\s*$', line)
        if m:
            edges[m.group(1)].add(m.group(2))
    return edges

def main():
    edges = read_graph(sys.argv[1])
    ours = sorted(n for n in edges if n.startswith("vellacor_"))
    failures = []

    layer = {}
    visiting = set()

    def depth(node, path):
        if node in layer:
            return layer[node]
        if node in visiting:
            failures.append("cycle: " + " -> ".join(path + [node]))
            return 0
        visiting.add(node)
        below = [depth(d, path + [node]) + 1 for d in edges.get(node, ()) if d.startswith("vellacor_")]
        visiting.discard(node)
        layer[node] = max(below, default=0)
        return layer[node]

    for n in ours:
        depth(n, [])

    def reaches(node, target, seen=None):
        seen = seen if seen is not None else set()
        for d in edges.get(node, ()):
            if d == target:
                return [node, d]
            if d not in seen:
                seen.add(d)
                path = reaches(d, target, seen)
                if path:
                    return [node] + path
        return None

    for lib, above in sorted(NEVER_REACHES.items()):
        if lib not in edges:
            failures.append(f"{lib}: not in the graph")
            continue
        for target in above:
            path = reaches(lib, target)
            if path:
                failures.append(f"{lib} must not reach {target}: " + " -> ".join(path))

    for n in sorted(ours, key=lambda n: (layer.get(n, 0), n)):
        links = sorted(d for d in edges.get(n, ()) if d.startswith("vellacor_"))
        print(f"{layer.get(n, 0)}  {n}: {' '.join(links) or '-'}")
    sys.stdout.flush()
    for f in failures:
        print("FAIL " + f, file=sys.stderr)
    return 1 if failures else 0

sys.exit(main())
