#!/usr/bin/env python3
"""Compiles, as a Mac's compiler would meet them, the sources a Mac compiles, syntax only.

Usage: scripts/check-mac-compile.py [BUILD_DIR] [-j N]
(default: build/mac-syntax, configured with `cmake --preset mac-syntax`)

Reads the compile commands of BUILD_DIR (clang 16 with libc++ 16, the GUI, tests and tools on) and
runs each of a GUI, test or tool source a Mac compiles (src/gui, src/main.cpp, tests, tools; not
*_linux.* nor the Linux-only tests that scripts/check-portability.py names; the rest of src the
libcxx preset builds) with -fsyntax-only, where nothing of GTK, GLib, ATK, GDK, X11
or WebKitGTK can be reached: the system's include folder is replaced by a copy of its entries
without them (--sysroot), and GTK's include folders are dropped from the command lines. So a
source that includes one of their headers fails here as it would on a Mac. wx's own GTK headers
stand in for its macOS ones (a Mac's are not on this machine); where wx's GTK web view header
includes GLib, a stand-in that only that header may include gives the four type names it uses.
The `_mac` files need Apple's SDK and are not compiled here.

Before compiling, the check makes sure each of those libraries' headers is out of reach with the
flags it uses, and fails if one is not. Exit status 1 when a source fails, 0 when all compile.
"""

import concurrent.futures
import json
import os
import resource
import re
import runpy
import shlex
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Entries of /usr/include that belong to the libraries a Mac does not have.
HIDDEN_ENTRY = re.compile(
    r"^(gtk-.*|gdk.*|glib-.*|gio-.*|atk-.*|at-spi.*|webkit.*|javascriptcore.*|libsoup.*|X11|xcb)$")
# Include folders of the command lines that only GTK's flags bring (GTK and what it pulls in).
GTK_DEPENDENCY_ENTRY = re.compile(
    r"^(pango-.*|harfbuzz|freetype2|libpng16|libmount|blkid|fribidi|cairo|pixman-1|dbus-1\.0)$")

# Headers that must not be reachable; each is tried before the sources are.
PROBES = ["gtk/gtk.h", "gdk/gdk.h", "glib.h", "gio/gio.h", "atk/atk.h", "X11/Xlib.h",
          "webkit2/webkit2.h"]

# What wx's GTK web view header (wx/gtk/webview_webkit.h) takes from GLib: type names it holds
# pointers to. Anything else including these headers fails, as on a Mac.
STAND_IN_GLIB = """#pragma once
#ifndef _WX_GTK_WEBKITCTRL_H_
#error "GLib is not on a Mac: only wx's GTK web view header may include this stand-in"
#endif
typedef char gchar;
typedef struct _GAsyncResult GAsyncResult;
typedef struct _GDBusProxy GDBusProxy;
typedef struct _GDBusServer GDBusServer;
"""


def is_hidden_include_folder(path):
    """Whether an -I folder of a command line is one of GTK's or of the libraries above."""
    path = os.path.normpath(path)
    if "/glib-2.0/" in path + "/" or "/dbus-1.0/" in path + "/":
        return True
    if path.startswith("/usr/include/"):
        entry = path[len("/usr/include/"):].split("/")[0]
        return bool(HIDDEN_ENTRY.match(entry) or GTK_DEPENDENCY_ENTRY.match(entry))
    return False


def make_sysroot(folder):
    """A root whose usr/include holds every entry of /usr/include but the hidden ones."""
    include = os.path.join(folder, "usr", "include")
    os.makedirs(include)
    for entry in sorted(os.listdir("/usr/include")):
        if HIDDEN_ENTRY.match(entry):
            continue
        os.symlink(os.path.join("/usr/include", entry), os.path.join(include, entry))
    return folder


def make_stand_ins(folder):
    os.makedirs(os.path.join(folder, "gio"))
    for name in ("glib.h", "gio/gio.h"):
        with open(os.path.join(folder, name), "w", encoding="utf-8") as header:
            header.write(STAND_IN_GLIB)
    return folder


def syntax_only(arguments, sysroot, stand_ins):
    """The compile command rewritten: syntax only, the hidden folders gone, the sysroot set."""
    out = []
    skip = False
    for i, argument in enumerate(arguments):
        if skip:
            skip = False
            continue
        if argument in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if argument in ("-c", "-MD", "-MMD"):
            continue
        if argument in ("-I", "-isystem", "-iquote", "-idirafter") and i + 1 < len(arguments):
            if is_hidden_include_folder(arguments[i + 1]):
                skip = True
                continue
        matched = re.match(r"^(-I|-isystem)(/.+)$", argument)
        if matched and is_hidden_include_folder(matched.group(2)):
            continue
        out.append(argument)
    return out[:1] + ["-fsyntax-only", f"--sysroot={sysroot}", "-idirafter", stand_ins] + out[1:]


def mac_compiles(path, linux_only_files):
    relative = os.path.relpath(path, ROOT).replace(os.sep, "/")
    # What the libcxx preset does not build already: the GUI (and the programs' main), the tests
    # and the tools.
    if not (relative.startswith(("src/gui/", "tests/", "tools/")) or relative == "src/main.cpp"):
        return False
    if re.search(r"_linux\.[^/]+$", relative):
        return False
    return relative not in linux_only_files


def run(arguments, directory, source=None):
    result = subprocess.run(arguments, cwd=directory, input=source, capture_output=True,
                            text=True)
    return result.returncode, result.stderr


def main(argv):
    args = argv[1:]
    jobs = os.cpu_count() or 2
    if "-j" in args:
        at = args.index("-j")
        jobs = int(args[at + 1])
        del args[at:at + 2]
    build = os.path.abspath(args[0] if args else os.path.join(ROOT, "build", "mac-syntax"))
    database = os.path.join(build, "compile_commands.json")
    if not os.path.exists(database):
        print(f"check-mac-compile: no {database}: run `cmake --preset mac-syntax` first",
              file=sys.stderr)
        return 2
    portability = runpy.run_path(os.path.join(ROOT, "scripts", "check-portability.py"))
    linux_only_files = set(portability["LINUX_ONLY_FILES"])

    with open(database, encoding="utf-8") as entries_file:
        entries = json.load(entries_file)
    commands = {}
    for entry in entries:
        path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
        if path in commands or not mac_compiles(path, linux_only_files):
            continue
        arguments = entry.get("arguments") or shlex.split(entry["command"])
        commands[path] = (arguments, entry["directory"])
    if not commands:
        print("check-mac-compile: no sources in the compile commands", file=sys.stderr)
        return 2
    # The GUI's sources carry every include folder there is: the probes use one of theirs.
    probe_path = next((p for p in sorted(commands) if "/src/gui/" in p), sorted(commands)[0])

    with tempfile.TemporaryDirectory(prefix="mac-syntax-") as scratch:
        sysroot = make_sysroot(os.path.join(scratch, "root"))
        stand_ins = make_stand_ins(os.path.join(scratch, "stand-ins"))

        probe_arguments, probe_directory = commands[probe_path]
        probe = syntax_only(probe_arguments, sysroot, stand_ins)
        probe = [a for a in probe if a != probe_path and os.path.normpath(
            os.path.join(probe_directory, a)) != probe_path] + ["-x", "c++", "-"]
        reachable = []
        for header in PROBES:
            status, _ = run(probe, probe_directory, f"#include <{header}>\n")
            if status == 0:
                reachable.append(header)
        if reachable:
            print("check-mac-compile: the check reaches " + ", ".join(reachable) +
                  "; it cannot tell what a Mac would reject", file=sys.stderr)
            return 2
        clean_status, clean_errors = run(probe, probe_directory, "#include <wx/window.h>\n")
        if clean_status != 0:
            print("check-mac-compile: wx's headers do not compile with the check's flags:\n" +
                  clean_errors, file=sys.stderr)
            return 2

        def compile_one(path):
            arguments, directory = commands[path]
            return (path, *run(syntax_only(arguments, sysroot, stand_ins), directory))

        failed = []
        with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
            for path, status, errors in pool.map(compile_one, sorted(commands)):
                if status != 0:
                    failed.append(path)
                    print(f"--- {os.path.relpath(path, ROOT)}", flush=True)
                    print("\n".join(errors.splitlines()[:20]), flush=True)

    used = resource.getrusage(resource.RUSAGE_CHILDREN)
    print(f"check-mac-compile: {len(commands) - len(failed)} of {len(commands)} sources compile "
          "without GTK, GLib, ATK, GDK, X11 or WebKitGTK "
          f"({used.ru_utime + used.ru_stime:.0f} s of processor time)", file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
