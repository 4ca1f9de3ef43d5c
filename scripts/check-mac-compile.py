#!/usr/bin/env python3
"""Compiles, as a Mac's compiler would meet them, the sources a Mac compiles, syntax only.

Usage: scripts/check-mac-compile.py [BUILD_DIR] [-j N] [--mac-only]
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

The `*_mac.cpp` and `*.mm` files (which no Linux build compiles) are compiled too, each with the
compile command of its `_linux` sibling or else of a source of its folder, against the stand-in
declarations of Apple's names in scripts/mac-sdk-stand-ins (the `.mm` files as Objective-C++):
a shared header that changes under them, or a call with a wrong argument type, fails here.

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
MAC_STAND_INS = os.path.join(ROOT, "scripts", "mac-sdk-stand-ins")
MAC_SOURCE = re.compile(r"(_mac\.(cpp|mm)|\.mm)$")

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


def mac_sources():
    """Every *_mac.cpp and *.mm file the programs, tests and tools hold."""
    found = []
    for top in ("src", "tests", "tools"):
        for folder, subfolders, files in os.walk(os.path.join(ROOT, top)):
            subfolders.sort()
            found.extend(os.path.join(folder, name) for name in sorted(files)
                         if MAC_SOURCE.search(name))
    return found


def donor_command(path, all_commands):
    """The compile command a Mac source borrows: its _linux sibling's, else its folder's first."""
    sibling = re.sub(r"_mac\.(cpp|mm)$", "_linux.cpp", path)
    if sibling in all_commands:
        return sibling, all_commands[sibling]
    folder = os.path.dirname(path)
    for candidate in sorted(all_commands):
        if os.path.dirname(candidate) == folder:
            return candidate, all_commands[candidate]
    return None, None


def mac_command(path, donor, arguments, directory):
    """The donor's command for `path`: Apple's stand-ins first on the system include path, and
    an Objective-C++ file compiled as one."""
    kept = [a for a in arguments
            if a != donor and os.path.normpath(os.path.join(directory, a)) != donor]
    # What a _mac file defines, a shared header declares: a definition no header declares any
    # more would be a link error on a Mac, which this check does not link.
    extra = ["-isystem", MAC_STAND_INS, "-Wmissing-prototypes"]
    if path.endswith(".mm"):
        # Apple's runtime rules; and wx's GTK headers type a window's handle as a struct
        # pointer where its Cocoa ones give the NSView: as a bare Objective-C object pointer
        # (what wx itself falls back to) it converts to the view as on a Mac, and nothing else
        # does.
        extra += ["-fobjc-runtime=macosx-13.0", "-D_GtkWidget=objc_object", "-x", "objective-c++"]
    return kept[:1] + extra[:3] + kept[1:] + extra[3:] + [path]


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
    mac_only = "--mac-only" in args
    if mac_only:
        args.remove("--mac-only")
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
    all_commands = {}
    for entry in entries:
        path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
        arguments = entry.get("arguments") or shlex.split(entry["command"])
        all_commands.setdefault(path, (arguments, entry["directory"]))
        if path in commands or mac_only or not mac_compiles(path, linux_only_files):
            continue
        commands[path] = (arguments, entry["directory"])
    for path in mac_sources():
        donor, command = donor_command(path, all_commands)
        if donor is None:
            print(f"check-mac-compile: no compile command to borrow for "
                  f"{os.path.relpath(path, ROOT)} (is its target configured?)", file=sys.stderr)
            return 2
        arguments, directory = command
        commands[path] = (mac_command(path, donor, arguments, directory), directory)
    if not commands:
        print("check-mac-compile: no sources in the compile commands", file=sys.stderr)
        return 2
    # The GUI's sources carry every include folder there is: the probes use one of theirs.
    probe_path = next((p for p in sorted(commands) if "/src/gui/" in p and not MAC_SOURCE.search(p)),
                      sorted(commands)[0])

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
    mac_count = sum(1 for path in commands if MAC_SOURCE.search(path))
    print(f"check-mac-compile: {len(commands) - len(failed)} of {len(commands)} sources compile "
          "without GTK, GLib, ATK, GDK, X11 or WebKitGTK, "
          f"{mac_count} of them Mac-only against the stand-ins of Apple's names "
          f"({used.ru_utime + used.ru_stime:.0f} s of processor time)", file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
