#!/usr/bin/env python3
"""Finds what glibc or Linux gives and macOS lacks in the sources a Mac compiles.

Usage: scripts/check-portability.py [FILE_OR_FOLDER...]
(default: src, tests, tools and fuzz of the checkout)

Every C, C++ and Objective-C++ source is read but the Linux-only ones (*_linux.* and what only
Linux builds: the administrator prompt's tests). Besides glibc's and Linux's own calls, it finds
Linux's toolkit under wx (GTK, GDK, ATK, GLib, X11, WebKitGTK) outside the *_linux files. Comments are left out; string literals are
read, since a path such as /proc lives in one. Each finding is printed as file:line: what; the
exit status is 1 when there was one, 0 when there was none.
"""

import os
import re
import sys

SOURCE_SUFFIXES = (".c", ".cc", ".cpp", ".cxx", ".h", ".hpp", ".mm", ".m")

# Files only Linux compiles: tests/CMakeLists.txt leaves them out of a Mac's build.
LINUX_ONLY_FILES = (
    "tests/integration/administrator_prompt_test.cpp",
    "tests/gui/administrator_prompt_window_test.cpp",
)

# (pattern, what a Mac lacks). Read in the source without its comments.
RULES = [
    (r"\bSOCK_CLOEXEC\b", "SOCK_CLOEXEC (Linux): set FD_CLOEXEC after socket()"),
    (r"\bSOCK_NONBLOCK\b", "SOCK_NONBLOCK (Linux): set O_NONBLOCK with fcntl()"),
    (r"\baccept4\s*\(", "accept4() (Linux): accept() and fcntl()"),
    (r"\bpipe2\s*\(", "pipe2() (Linux; macOS has none)"),
    (r"\bdup3\s*\(", "dup3() (Linux)"),
    (r"\bMSG_NOSIGNAL\b", "MSG_NOSIGNAL (Linux): SO_NOSIGPIPE on the socket"),
    (r"\bO_PATH\b", "O_PATH (Linux)"),
    (r"\bO_TMPFILE\b", "O_TMPFILE (Linux)"),
    (r"/proc\b", "/proc (Linux; macOS has no /proc)"),
    (r"\bCLOCK_BOOTTIME\b", "CLOCK_BOOTTIME (Linux)"),
    (r"\bprctl\b", "prctl (Linux)"),
    (r"\bepoll\w*", "epoll (Linux): kqueue or poll()"),
    (r"\b(eventfd|signalfd|timerfd_\w+|inotify_\w+)\b", "a Linux-only descriptor facility"),
    (r"\bmemfd_create\b", "memfd_create() (Linux)"),
    (r"\bgetauxval\b", "getauxval() (glibc)"),
    (r"\bstrchrnul\b", "strchrnul() (glibc)"),
    (r"\bmempcpy\b", "mempcpy() (glibc)"),
    (r"\bexecvpe\b", "execvpe() (glibc)"),
    (r"\bsecure_getenv\b", "secure_getenv() (glibc)"),
    (r"\bprogram_invocation_(short_)?name\b", "program_invocation_name (glibc)"),
    (r"\bget_nprocs(_conf)?\b", "get_nprocs() (glibc): std::thread::hardware_concurrency"),
    (r"\bTEMP_FAILURE_RETRY\b", "TEMP_FAILURE_RETRY (glibc)"),
    (r"\bsched_(get|set)affinity\b", "sched_getaffinity() (Linux)"),
    (r"\bgettid\s*\(", "gettid() (Linux)"),
    (r"\bSO_PEERCRED\b", "SO_PEERCRED (Linux): getpeereid()"),
    (r"#\s*include\s*<linux/", "<linux/...> header"),
    (r"#\s*include\s*<(sys/(epoll|prctl|sysinfo|inotify|eventfd|signalfd|timerfd|sysmacros)"
     r"|mntent|malloc|features|gnu/[\w/]+)\.h>", "a glibc/Linux-only header"),
]
# The toolkit under wx on Linux: a Mac's wx is Cocoa's, and no GTK, GDK, ATK, GLib, X11 or
# WebKitGTK header is there. Such code lives in *_linux files, with a *_mac counterpart.
TOOLKIT_RULES = [
    (r"#\s*include\s*[<\"](gtk|gdk|gdk-pixbuf|atk|glib|gio|gobject|webkit2?|X11|xcb)[/.\-]",
     "a GTK, GDK, ATK, GLib, X11 or WebKitGTK header (Linux's toolkit): in a *_linux file"),
    (r"\b(gtk|gdk|atk|webkit)_\w+", "a GTK, GDK, ATK or WebKitGTK call: in a *_linux file"),
    (r"\b(Gtk|Gdk|Atk)[A-Z]\w*|\bWebKit(?!GTK\b)[A-Z]\w*", "a GTK, GDK, ATK or WebKitGTK type: in a *_linux file"),
    (r"\b(GTK|GDK|ATK|WEBKIT|G)_[A-Z][A-Z_]*\s*\(", "a GTK or GLib macro: in a *_linux file"),
    (r"\bGDK_KEY_\w+", "a GDK key name: in a *_linux file"),
    (r"\bg_\w+\s*\(", "a GLib call: in a *_linux file"),
    (r"\bg(pointer|constpointer|char|boolean|int|uint|size)\b", "a GLib type: in a *_linux file"),
    (r"\bX(OpenDisplay|CloseDisplay|Flush|Sync|DefaultRootWindow|RootWindow|SendEvent|"
     r"GetWindowAttributes|KeysymToKeycode|StringToKeysym|Test\w+)\s*\(",
     "an X11 call: in a *_linux file"),
    (r"\bGetConnectWidget\s*\(|\bGTK[A-Z]\w*\s*\(", "wx's GTK-only API: in a *_linux file"),
]
RULES += TOOLKIT_RULES
COMPILED = [(re.compile(pattern), what) for pattern, what in RULES]

ENVIRON_USE = re.compile(r"(?<![\w.>:])environ\b")
ENVIRON_DECLARATION = re.compile(r"\bextern\s+char\s*\*\s*\*\s*environ\s*;")


def without_comments(text):
    """The text with its comments blanked (line breaks kept), strings and characters as they are."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            end = text.find("\n", i)
            end = n if end < 0 else end
            i = end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append("".join(ch if ch == "\n" else " " for ch in text[i:end]))
            i = end
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum()
                                                                    or text[i - 1] == "_")):
            open_paren = text.find("(", i + 2)
            if open_paren < 0:
                out.append(c)
                i += 1
                continue
            delimiter = text[i + 2:open_paren]
            end = text.find(")" + delimiter + '"', open_paren)
            end = n if end < 0 else end + len(delimiter) + 2
            out.append(text[i:end])
            i = end
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1])
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def findings(path, text):
    code = without_comments(text)
    lines = code.split("\n")
    found = []
    for number, line in enumerate(lines, start=1):
        # One finding a line: the first rule that matches says what it is.
        for pattern, what in COMPILED:
            if pattern.search(line):
                found.append((path, number, what))
                break
    if not ENVIRON_DECLARATION.search(code):
        for number, line in enumerate(lines, start=1):
            if ENVIRON_USE.search(line):
                found.append((path, number,
                              "environ used without `extern char** environ;` (macOS's unistd.h "
                              "does not declare it)"))
                break
    return found


def is_linux_only(path, root):
    name = os.path.basename(path)
    if re.search(r"_linux\.[^/]+$", name):
        return True
    relative = os.path.relpath(path, root).replace(os.sep, "/")
    return relative in LINUX_ONLY_FILES


def sources(arguments, root):
    for argument in arguments:
        if os.path.isdir(argument):
            for folder, subfolders, files in os.walk(argument):
                subfolders[:] = sorted(d for d in subfolders if d not in ("build", ".git"))
                for name in sorted(files):
                    if name.endswith(SOURCE_SUFFIXES):
                        yield os.path.join(folder, name)
        else:
            yield argument


def main(argv):
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    arguments = argv[1:] or [os.path.join(root, d) for d in ("src", "tests", "tools", "fuzz")]
    found = []
    for path in sources(arguments, root):
        if is_linux_only(os.path.abspath(path), root):
            continue
        with open(path, encoding="utf-8", errors="replace") as source:
            found.extend(findings(os.path.relpath(path), source.read()))
    for path, number, what in found:
        print(f"{path}:{number}: {what}")
    if found:
        print(f"check-portability: {len(found)} finding(s) in sources a Mac compiles",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
