#!/usr/bin/env python3
"""Lists the long function bodies of C++ sources.

A brace-counting scan: comments, string and character literals are blanked first, then every
brace that opens after a parameter list (and is not a control statement or a lambda) starts a
function, which ends at its matching brace. Lambdas and local classes count as part of the
function that holds them. Lines are counted from the line of the signature's closing parenthesis
to the closing brace, both included.

    tools/function_lengths.py [--over N] [--list] [--include-tests] DIR...

prints the number of functions over N lines (default: over 100 and over 150) and, with --list,
each of them longest first as "lines file:line name".
"""

import argparse
import os
import re
import sys

SOURCE_SUFFIXES = (".cpp", ".cc", ".cxx", ".h", ".hpp", ".inl")


def blank_literals(text):
    """The text with comments, strings and character literals replaced by blanks (newlines kept)."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")
                                                        or text[i - 1] in "uU8L"):
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            if not m:
                out.append(c)
                i += 1
                continue
            end = ")" + m.group(1) + '"'
            j = text.find(end, i + m.end())
            j = n if j < 0 else j + len(end)
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c in "\"'":
            # A digit separator (1'000) is no character literal.
            if c == "'" and i > 0 and text[i - 1].isalnum() and i + 1 < n and text[i + 1].isalnum() and \
                    re.match(r"[0-9a-fA-F]'[0-9a-fA-F]", text[i - 1:i + 2]) and not re.search(r"[uUL8]$", text[:i]):
                out.append(" ")
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c == "#" and (i == 0 or text[i - 1] == "\n" or text[:i].rstrip(" \t").endswith("\n")):
            # Preprocessor lines (with their continuations) hold no bodies.
            j = i
            while True:
                k = text.find("\n", j)
                if k < 0:
                    k = n
                    break
                if text[k - 1] != "\\":
                    break
                j = k + 1
            out.append(re.sub(r"[^\n]", " ", text[i:k]))
            i = k
        else:
            out.append(c)
            i += 1
    return "".join(out)


def skip_group_back(text, close):
    """The position of the bracket that opens the group closed at `close`, or -1."""
    pairs = {")": "(", "}": "{", "]": "[", ">": "<"}
    closer, opener = text[close], pairs[text[close]]
    depth = 0
    for k in range(close, -1, -1):
        if text[k] == closer:
            depth += 1
        elif text[k] == opener:
            depth -= 1
            if depth == 0:
                return k
    return -1


CONTROL_WORDS = {"if", "for", "while", "switch", "catch", "return", "sizeof", "alignas", "alignof", "decltype",
                 "static_assert", "defined", "__attribute__", "constexpr", "noexcept", "requires", "throw"}


def initialiser_list_close(head, end):
    """The signature's ')' before a constructor's initialiser list "...) : a(1), b{2}", or -1."""
    k = end
    while k > 0:
        k = len(head[:k].rstrip())
        if k == 0 or head[k - 1] not in ")}":
            return -1
        open_at = skip_group_back(head, k - 1)
        if open_at < 0:
            return -1
        k = open_at
        m = re.search(r"[A-Za-z_][A-Za-z_0-9:]*(<[^;{}()]*>)?\s*$", head[:k])
        if not m:
            return -1
        k = len(head[:m.start()].rstrip())
        if k > 0 and head[k - 1] == ",":
            k -= 1
            continue
        if k > 1 and head[k - 1] == ":" and head[k - 2] != ":":
            k = len(head[:k - 1].rstrip())
            m2 = re.search(r"\bnoexcept\s*(\([^()]*\))?\s*$", head[:k])
            if m2:
                k = len(head[:m2.start()].rstrip())
            return k - 1 if k > 0 and head[k - 1] == ")" else -1
        return -1
    return -1


def signature_close(head):
    """The position of the ')' that ends a function's parameter list when `head` (the text before a
    '{') ends with a signature, else -1."""
    end = len(head.rstrip())
    # A trailing return type.
    arrow = re.search(r"\)\s*(const\b|noexcept\b|mutable\b|&|\s)*->\s*[^{};()]*(\([^{};()]*\))?[^{};()]*$", head[:end])
    if arrow:
        return arrow.start()
    close = initialiser_list_close(head, end)
    if close >= 0:
        return close
    # Qualifiers, noexcept(...) included.
    k = end
    while True:
        k = len(head[:k].rstrip())
        word = re.search(r"(const|override|final|mutable|volatile|&)$", head[max(0, k - 10):k])
        if word:
            k -= len(word.group(1))
            continue
        if k > 0 and head[k - 1] == ")":
            open_at = skip_group_back(head, k - 1)
            m = re.search(r"\bnoexcept\s*$", head[max(0, open_at - 20):open_at]) if open_at >= 0 else None
            if m:
                k = max(0, open_at - 20) + m.start()
                continue
        if re.search(r"\bnoexcept$", head[max(0, k - 10):k]):
            k -= len("noexcept")
            continue
        break
    if k > 0 and head[k - 1] == ")":
        return k - 1
    return -1


def function_name(text, brace):
    """The function's name when the brace at `brace` opens a function body, else None."""
    # A signature and initialiser list fit in a few thousand characters; the window keeps the
    # backward searches short.
    head = text[max(0, brace - 4000):brace]
    last = head.rstrip()[-1:]
    if not last or not (last in ")}&>" or last.isalnum() or last == "_"):
        return None
    close = signature_close(head)
    if close < 0:
        return None
    start = skip_group_back(head, close)
    if start < 0:
        return None
    before = head[:start].rstrip()
    if before.endswith("]"):
        return None  # a lambda
    m = re.search(r"(operator\s*(\(\)|[^\sA-Za-z_0-9(]+|[A-Za-z_][A-Za-z_0-9:<>\s]*?)|"
                  r"~?[A-Za-z_][A-Za-z_0-9]*(::~?[A-Za-z_][A-Za-z_0-9]*)*)\s*$", before)
    if not m:
        # A template's name: "f<T>(...)".
        if before.endswith(">"):
            lt = skip_group_back(before, len(before) - 1)
            if lt > 0:
                m = re.search(r"[A-Za-z_][A-Za-z_0-9:]*\s*$", before[:lt])
        if not m:
            return None
    name = m.group(0).strip()
    if name.split("::")[-1] in CONTROL_WORDS:
        return None
    statement = re.split(r"[;{}]", before)[-1]
    if re.search(r"(^|[^=!<>])=([^=]|$)", statement) and "operator" not in statement:
        return None  # an initialiser, not a body
    return name


def functions(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        text = blank_literals(f.read())
    line_starts = [0]
    for m in re.finditer("\n", text):
        line_starts.append(m.end())

    def line_of(pos):
        lo, hi = 0, len(line_starts) - 1
        while lo < hi:
            mid = (lo + hi + 1) // 2
            if line_starts[mid] <= pos:
                lo = mid
            else:
                hi = mid - 1
        return lo + 1

    result = []
    i, n = 0, len(text)
    while i < n:
        if text[i] == "{":
            name = function_name(text, i)
            if name:
                depth = 0
                j = i
                while j < n:
                    if text[j] == "{":
                        depth += 1
                    elif text[j] == "}":
                        depth -= 1
                        if depth == 0:
                            break
                    j += 1
                sig = text.rfind(")", 0, i)
                first, last = line_of(sig), line_of(j)
                result.append((last - first + 1, path, first, name))
                i = j + 1
                continue
        i += 1
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("dirs", nargs="+")
    parser.add_argument("--over", type=int, action="append")
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--include-tests", action="store_true")
    args = parser.parse_args()
    limits = args.over or [100, 150]
    found = []
    for root in args.dirs:
        paths = [root] if os.path.isfile(root) else [
            os.path.join(d, f) for d, _, files in os.walk(root) for f in files]
        for path in sorted(paths):
            if not path.endswith(SOURCE_SUFFIXES):
                continue
            base = os.path.basename(path)
            if not args.include_tests and (re.search(r"_(test|tests|fuzz)\.", base) or "/testing/" in path):
                continue
            found.extend(functions(path))
    found.sort(key=lambda f: (-f[0], f[1], f[2]))
    for limit in sorted(set(limits)):
        print(f"over {limit} lines: {sum(1 for f in found if f[0] > limit)}")
    if args.list:
        for lines, path, line, name in found:
            if lines > min(limits):
                print(f"{lines:5d} {path}:{line} {name}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
