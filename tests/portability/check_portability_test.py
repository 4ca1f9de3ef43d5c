#!/usr/bin/env python3
"""scripts/check-portability.py: each pattern is caught at its line; clean sources pass."""

import runpy
import types
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                     "check-portability.py")

# (name, source, the line the finding is on). The source's first line is line 1.
CAUGHT = [
    ("environ undeclared", "#include <unistd.h>\nint n() { return environ != nullptr; }\n", 2),
    ("environ in a spawn call", "#include <spawn.h>\n\nvoid f() { g(environ); }\n", 3),
    ("SOCK_CLOEXEC", "int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);\n", 1),
    ("SOCK_NONBLOCK", "\nint s = socket(AF_INET, SOCK_NONBLOCK, 0);\n", 2),
    ("accept4", "int c = accept4(s, nullptr, nullptr, 0);\n", 1),
    ("pipe2", "int fds[2];\nbool ok = pipe2(fds, O_CLOEXEC) == 0;\n", 2),
    ("dup3", "dup3(a, b, O_CLOEXEC);\n", 1),
    ("MSG_NOSIGNAL", "send(s, p, n, MSG_NOSIGNAL);\n", 1),
    ("O_PATH", "int d = open(path, O_PATH | O_DIRECTORY);\n", 1),
    ("O_TMPFILE", "int d = open(dir, O_TMPFILE | O_RDWR, 0600);\n", 1),
    ("/proc in a string", 'std::ifstream in("/proc/self/status");\n', 1),
    ("/proc in a raw string", 'auto p = R"(/proc/thread-self/schedstat)";\n', 1),
    ("CLOCK_BOOTTIME", "clock_gettime(CLOCK_BOOTTIME, &now);\n", 1),
    ("prctl", "#include <unistd.h>\nprctl(PR_SET_NAME, name);\n", 2),
    ("sys/prctl.h", "#include <sys/prctl.h>\n", 1),
    ("epoll call", "int e = epoll_create1(0);\n", 1),
    ("epoll header", "#include <sys/epoll.h>\n", 1),
    ("eventfd", "int e = eventfd(0, 0);\n", 1),
    ("inotify", "int w = inotify_init1(0);\n", 1),
    ("memfd_create", "int m = memfd_create(\"x\", 0);\n", 1),
    ("getauxval", "auto a = getauxval(AT_HWCAP);\n", 1),
    ("strchrnul", "const char* e = strchrnul(s, ':');\n", 1),
    ("mempcpy", "char* e = static_cast<char*>(mempcpy(d, s, n));\n", 1),
    ("execvpe", "execvpe(file, argv, envp);\n", 1),
    ("secure_getenv", "const char* h = secure_getenv(\"HOME\");\n", 1),
    ("program_invocation_name", "puts(program_invocation_short_name);\n", 1),
    ("get_nprocs", "int n = get_nprocs();\n", 1),
    ("TEMP_FAILURE_RETRY", "TEMP_FAILURE_RETRY(read(fd, b, n));\n", 1),
    ("sched_getaffinity", "sched_getaffinity(0, sizeof set, &set);\n", 1),
    ("gettid", "pid_t t = gettid();\n", 1),
    ("SO_PEERCRED", "getsockopt(s, SOL_SOCKET, SO_PEERCRED, &c, &l);\n", 1),
    ("linux header", "#include <sys/types.h>\n#include <linux/limits.h>\n", 2),
    ("sys/sysinfo.h", "#include <sys/sysinfo.h>\n", 1),
    ("malloc.h", "#  include <malloc.h>\n", 1),
    ("after a block comment", "/* a comment\n   over lines */ int x = accept4(s, 0, 0, 0);\n", 2),
    ("gtk header", "#include <wx/window.h>\n\n#include <gtk/gtk.h>\n", 3),
    ("gdk header", '#include "gdk/gdkx.h"\n', 1),
    ("atk header", "#include <atk/atk.h>\n", 1),
    ("glib header", "#include <glib.h>\n", 1),
    ("gobject header", "#include <glib-object.h>\n", 1),
    ("gio header", "#include <gio/gio.h>\n", 1),
    ("X11 header", "#include <X11/Xlib.h>\n", 1),
    ("webkit header", "#include <webkit2/webkit2.h>\n", 1),
    ("gtk call", "auto* w = static_cast<void*>(h);\ngtk_widget_show(w);\n", 2),
    ("atk call", "const char* n = atk_object_get_name(a);\n", 1),
    ("gtk type", "GtkWidget* w = nullptr;\n", 1),
    ("atk type", "AtkObject* a = nullptr;\n", 1),
    ("gtk cast macro", "auto* l = GTK_LABEL(w);\n", 1),
    ("glib cast macro", "g(G_OBJECT (w));\n", 1),
    ("gdk key", "int k = GDK_KEY_Return;\n", 1),
    ("glib call", "g_signal_connect(w, \"map\", cb, data);\n", 1),
    ("glib type", "void cb(void* w, gpointer data);\n", 1),
    ("X11 call", "auto* d = XOpenDisplay(nullptr);\n", 1),
    ("wx GTK-only", "auto* part = widget->GetConnectWidget();\n", 1),
    ("wx GTK-only GTK method", "widget->GTKApplyWidgetStyle(true);\n", 1),
]

# Sources that must pass: the words only in comments, environ declared, names that merely
# contain a pattern.
CLEAN = [
    ("comments", "// pipe2() and SOCK_CLOEXEC are Linux's; /proc too.\n"
                 "/* accept4, epoll_wait, MSG_NOSIGNAL */\nint x = 1;\n"),
    ("environ declared", "#include <unistd.h>\nextern char** environ;\n"
                         "char** e() { return environ; }\n"),
    ("similar names", "int pipe2_count = 0; int my_prctl_like = 1; const char* p = \"/process\";\n"
                      "bool ok = info.environ_set; auto s = std::string(\"dup3x\").size();\n"),
    ("comment markers in a string", 'const char* u = "http://x/*"; int y = 2;\n'),
    ("toolkit names in comments and strings",
     "// GTK draws it; gtk_label_get_text in GtkLabel, g_signal_connect, XOpenDisplay()\n"
     "const char* theme = \"GTK_THEME=Adwaita:dark\"; auto w = \"WebKitGTK\";\n"),
    ("names that merely contain them", "int my_gtk_count = 0; int wxGtkThing = 1; bool g = true;\n"
                                        "std::string msg_box; int signal_count = 0; RGB_OK(x);\n"),
]


# The checker's file name has a hyphen: load its functions by path.
check_portability = types.SimpleNamespace(**runpy.run_path(str(CHECK)))


def run_check(*paths):
    return subprocess.run([sys.executable, CHECK, *paths], capture_output=True, text=True)


class CheckPortabilityTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def write(self, name, text):
        path = os.path.join(self.folder.name, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as source:
            source.write(text)
        return path

    def test_each_pattern_is_caught_at_its_line(self):
        for name, text, line in CAUGHT:
            with self.subTest(name):
                found = check_portability.findings("probe.cpp", text)
                self.assertEqual([(path, number) for path, number, _ in found],
                                 [("probe.cpp", line)], found)

    def test_clean_sources_pass(self):
        for name, text in CLEAN:
            with self.subTest(name):
                self.assertEqual(check_portability.findings("clean.mm", text), [])

    def test_the_program_prints_file_and_line_and_fails_only_on_a_finding(self):
        clean = self.write("clean.cpp", CLEAN[0][1])
        result = run_check(clean)
        self.assertEqual((result.returncode, result.stdout), (0, ""))
        caught = self.write("caught.cpp", CAUGHT[0][1])
        result = run_check(clean, caught)
        self.assertEqual(result.returncode, 1)
        lines = result.stdout.splitlines()
        self.assertEqual(len(lines), 1, result.stdout)
        self.assertTrue(lines[0].startswith(f"{os.path.relpath(caught)}:2: environ"), lines[0])

    def test_linux_files_are_not_read_and_folders_are(self):
        os.makedirs(os.path.join(self.folder.name, "src"))
        self.write("src/pipe_linux.cpp", "bool ok = pipe2(fds, O_CLOEXEC) == 0;\n")
        self.write("src/pipe_linux.mm", "bool ok = pipe2(fds, O_CLOEXEC) == 0;\n")
        self.write("src/notes.txt", "pipe2\n")
        self.assertEqual(run_check(self.folder.name).returncode, 0)
        # Every kind of file a Mac compiles, in the folder and below it: each is read.
        compiled = ["src/pipe_mac.cpp", "src/pipes.h", "src/mac/window.mm", "src/mac/view.m",
                    "src/io.c", "src/io.hpp"]
        for name in compiled:
            self.write(name, "bool ok = pipe2(fds, O_CLOEXEC) == 0;\n")
        result = run_check(self.folder.name)
        self.assertEqual(result.returncode, 1)
        reported = {line.split(":", 1)[0] for line in result.stdout.splitlines()}
        self.assertEqual(reported,
                         {os.path.relpath(os.path.join(self.folder.name, name)) for name in compiled})


if __name__ == "__main__":
    unittest.main()
