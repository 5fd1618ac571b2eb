#!/usr/bin/python3
"""Checks the user's guide (docs/guia.md) against the programs.

 - Every text the guide puts in double quotes is one of the programs' own
   texts: a caption or title of a .ui file, or a string literal of the
   sources, with its accelerator "&" left out. "..." in a quote stands for
   a part that varies (a name, a number), as %1 does in the programs.
   Texts the user types are written in backticks, not in quotes.
 - Every picture the guide shows is in docs/img, and every picture there is
   shown.
Prints each quote that matches nothing and each missing or unused picture;
exit 1 when there is any.
"""
import html
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GUIDE = os.path.join(ROOT, "docs", "guia.md")
SOURCES = ["app", "core", "db", "launcher", "verification"]

# Quotes the programs build from two of their texts (the part that varies
# is itself a text of theirs): each piece must be a program text.
COMPOSED = {
    "Não foi possível salvar Dados do Aluno!": ["Não foi possível salvar ", "Dados do Aluno"],
    "Não foi possível salvar Certificado!": ["Não foi possível salvar Certificado! "],
    "O usuário ... não está ativo!": ["O usuário ", " não está ativo!"],
}


def normal(text):
    return " ".join(text.replace("\\r", " ").replace("\\n", " ").split())


def program_texts():
    """Each text of the programs as a glob: '*' where it varies."""
    texts = []
    literal = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
    for top in SOURCES:
        for folder, _, files in os.walk(os.path.join(ROOT, top)):
            if os.sep + "tests" in folder + os.sep:
                continue
            for name in files:
                path = os.path.join(folder, name)
                if name.endswith(".ui"):
                    found = [html.unescape(s) for s in re.findall(r"<string>(.*?)</string>", open(path, encoding="utf-8").read(), re.S)]
                elif name.endswith((".cpp", ".h")):
                    found = [s.replace('\\"', '"') for s in literal.findall(open(path, encoding="utf-8").read())]
                else:
                    continue
                for text in found:
                    text = normal(text.replace("&&", "\0").replace("&", "").replace("\0", "&"))
                    text = re.sub(r"%\d", "*", text)
                    if text:
                        texts.append(text)
    return texts


def matches(pattern, text):
    """Whether some text fits both globs ('*' any run of characters)."""
    pattern, text = pattern.replace("**", "*"), text.replace("**", "*")
    seen = {}

    def fit(i, j):
        if (i, j) in seen:
            return seen[(i, j)]
        if i == len(pattern) and j == len(text):
            r = True
        elif i < len(pattern) and pattern[i] == "*":
            r = fit(i + 1, j) or (j < len(text) and fit(i, j + 1)) or (j == len(text) and fit(i + 1, j))
        elif j < len(text) and text[j] == "*":
            r = fit(i, j + 1) or (i < len(pattern) and fit(i + 1, j))
        elif i < len(pattern) and j < len(text):
            r = pattern[i] == text[j] and fit(i + 1, j + 1)
        else:
            r = False
        seen[(i, j)] = r
        return r

    return fit(0, 0)


def fits(text, glob):
    """Whether the quote (a glob) can be part of the program's text."""
    if "*" not in text:
        return re.search(".*".join(re.escape(f) for f in glob.split("*")), text) is not None
    # Cheap test first: some fixed part of one must lie in the other.
    parts = [f for f in glob.split("*") if len(f) >= 4]
    theirs = [f for f in text.split("*") if len(f) >= 4]
    if not any(p in text for p in parts) and not any(t in glob for t in theirs):
        return False
    return matches("*" + text + "*", glob)


def guide_quotes(guide):
    """The guide's quoted texts, outside code blocks and backticks."""
    prose = re.sub(r"^(    |\t).*$", "", guide, flags=re.M)          # indented commands
    prose = re.sub(r"^```.*?^```", "", prose, flags=re.M | re.S)      # fenced blocks
    prose = re.sub(r"`[^`]*`", "", prose)                            # inline code
    quotes = []
    for q in re.findall(r'"([^"\n]+(?:\n[^"\n]+)*)"', prose):
        quotes.append(normal(q))
    return quotes


def main():
    guide = open(GUIDE, encoding="utf-8").read()
    texts = program_texts()
    failures = []
    for quote in sorted(set(guide_quotes(guide))):
        pieces = COMPOSED.get(quote)
        wanted = pieces if pieces else [quote]
        for piece in wanted:
            glob = re.sub(r" ?\* ?", "*", normal(piece).replace("...", "*"))
            if not any(fits(text, glob) for text in texts):
                failures.append(f'quote not in the programs: "{quote}"')
                break

    shown = set(re.findall(r"!\[[^\]]*\]\(img/([^)]+)\)", guide))
    img = os.path.join(ROOT, "docs", "img")
    present = {f for f in os.listdir(img) if f.endswith(".png")} if os.path.isdir(img) else set()
    failures += [f"picture missing from docs/img: {p}" for p in sorted(shown - present)]
    failures += [f"picture in docs/img the guide does not show: {p}" for p in sorted(present - shown)]

    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
