#!/usr/bin/env python3
"""Keeps every start of a program in src/ inside the one door (src/platform/child_process.*).

Usage: scripts/check-process-starts.py [SRC_FOLDER]
(default: src of the checkout)

Code that may run as root starts programs only through platform::runChildProcess, whose defaults
are the safe ones (a fixed environment, the system's limits, no descriptor or signal of the
caller's). Every other C, C++ and Objective-C++ file of src/, headers included, is read without
its comments, string and character literals, and each call that starts a program is printed as
file:line: what: fork, vfork, the exec family (execl, execle, execlp, execv, execve, execvp,
execvpe, fexecve), posix_spawn and posix_spawnp, popen, system(3) and std::system, wxExecute
and wxShell. A call is the name followed by "(", unqualified, or qualified by :: alone or by
std::. A member or another class's function of the same name (`services.system()`,
`obj->system()`, `PrintSystem::system()`) is none, and neither is a declaration of one
(`PrintSystem& system() const`): a name that follows a type is declared, not called.
Exit status 1 on a finding, 0 when there is none.
"""

import os
import re
import sys

SOURCE_SUFFIXES = (".c", ".cc", ".cpp", ".cxx", ".h", ".hpp", ".mm", ".m")

# The door's own files, relative to src/.
DOOR = (
    "platform/child_process.h",
    "platform/child_process.cpp",
    "platform/child_process_linux.cpp",
    "platform/child_process_mac.cpp",
)

STARTS = ("fork", "vfork", "execl", "execle", "execlp", "execv", "execve", "execvp", "execvpe",
          "fexecve", "posix_spawn", "posix_spawnp", "popen", "system", "wxExecute", "wxShell")

CALL = re.compile(r"\b(" + "|".join(STARTS) + r")\s*\(")

# Words after which a name is an expression, not a declaration's.
EXPRESSION_KEYWORDS = {"return", "else", "do", "case", "throw", "co_return", "co_await",
                       "co_yield", "not", "and", "or", "sizeof", "decltype", "noexcept"}

DIGITS_BEFORE = re.compile(r"(?<![\w'])\d[\w']*$")

RAW_STRING = re.compile(r'(?:u8|u|U|L)?R"([^()\\ ]{0,16})\(')


def without_comments_and_literals(text):
    """The text with comments and string and character literals blanked, lines kept."""
    out = []
    i = 0
    n = len(text)

    def blank(chunk):
        return "".join(c if c == "\n" else " " for c in chunk)

    while i < n:
        c = text[i]
        if text.startswith("//", i):
            end = text.find("\n", i)
            end = n if end < 0 else end
            out.append(blank(text[i:end]))
            i = end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append(blank(text[i:end]))
            i = end
        elif c == "R" or (c in "uUL" and RAW_STRING.match(text, i)):
            raw = RAW_STRING.match(text, i)
            if raw and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
                close = ")" + raw.group(1) + '"'
                end = text.find(close, raw.end())
                end = n if end < 0 else end + len(close)
                out.append(blank(text[i:end]))
                i = end
            else:
                out.append(c)
                i += 1
        elif c in "\"'":
            # A digit separator (1'000'000) is no character literal.
            if c == "'" and i + 1 < n and text[i + 1].isalnum() and DIGITS_BEFORE.search(
                    text, max(0, i - 64), i):
                out.append(c)
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            end = min(j + 1, n)
            out.append(blank(text[i:end]))
            i = end
        else:
            out.append(c)
            i += 1
    return "".join(out)


def is_call(code, start):
    """Whether the name at `start` (followed by "(") calls the library's function."""
    before = code[:start].rstrip()
    if before.endswith(".") or before.endswith("->"):
        return False
    if before.endswith("::"):
        qualifier = re.search(r"([A-Za-z_]\w*)?\s*$", before[:-2])
        name = qualifier.group(1) if qualifier else None
        return name is None or name == "std" or name in EXPRESSION_KEYWORDS
    word = re.search(r"([A-Za-z_]\w*)$", before)
    if word:
        # After a type the name is declared (`int fork()`, `Services system(`); after a keyword
        # such as return it is called.
        return word.group(1) in EXPRESSION_KEYWORDS
    if before.endswith(("&", "*", ">")) and not before.endswith(("&&", "->", ">>")):
        # `PrintSystem& system()`, `std::vector<int> fork()`: a declaration when a type precedes.
        ahead = before[:-1].rstrip()
        return not re.search(r"([A-Za-z_]\w*|>)$", ahead)
    return True


def findings_in(path, text):
    code = without_comments_and_literals(text)
    found = []
    for match in CALL.finditer(code):
        if is_call(code, match.start()):
            line = code.count("\n", 0, match.start()) + 1
            found.append((path, line, f"{match.group(1)}() starts a program outside the door"))
    return found


def sources(src):
    for folder, subfolders, files in os.walk(src):
        subfolders[:] = sorted(subfolders)
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(folder, name)


def findings(src):
    found = []
    for path in sources(src):
        relative = os.path.relpath(path, src).replace(os.sep, "/")
        if relative in DOOR:
            continue
        with open(path, encoding="utf-8", errors="replace") as source:
            found.extend(findings_in(os.path.relpath(path), source.read()))
    return found


def main(argv):
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    src = argv[1] if len(argv) > 1 else os.path.join(root, "src")
    found = findings(src)
    for path, number, what in found:
        print(f"{path}:{number}: {what}")
    if found:
        print(f"check-process-starts: {len(found)} program start(s) outside "
              "src/platform/child_process.*", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
