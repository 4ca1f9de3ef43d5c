#!/usr/bin/env python3
"""scripts/check-process-starts.py: each way of starting a program outside the door is caught at
its line; members and declarations named like one, comments and strings are not; the tree passes."""

import contextlib
import io
import os
import runpy
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
CHECK = os.path.join(ROOT, "scripts", "check-process-starts.py")

# The checker's file name has a hyphen: load its functions by path.
check_process_starts = runpy.run_path(str(CHECK))

# A small tree with no program start outside the door, though much looks like one.
CLEAN_TREE = {
    # The door itself may start programs.
    "platform/child_process.cpp": "pid_t pid = fork();\nexecve(argv[0], argv, envp);\n"
                                  "posix_spawn(&pid, path, &a, &b, argv, envp);\n",
    "platform/child_process_linux.cpp": "void f() { execv(p, a); }\n",
    "app/services.h": "#pragma once\nclass Services {\n  public:\n"
                      "    PrintSystem& system() const { return *system_; }\n"
                      "    virtual PrintSystem &system() = 0;\n"
                      "    std::unique_ptr<PrintSystem> system_;\n};\n",
    "app/services.cpp": "PrintSystem& Services::system() const { return *system_; }\n"
                        "void use(Services& services, Services* other) {\n"
                        "    services.system().queues();\n"
                        "    other->system();\n"
                        "    services . system ();\n"
                        "    PrintSystem::system(1);\n"
                        "    auto count = 1'000'000; (void)count;\n"
                        "}\n",
    "check/notes.cpp": "// we never call system(\"lpstat\") or fork() here\n"
                       "/* popen(\"x\", \"r\");\n   execvp(a, b); */\n"
                       "const char* a = \"posix_spawn(&pid) wxExecute(x)\";\n"
                       "const char* b = R\"(system(\"rm -rf /\"))\";\n"
                       "char c = '(';\n"
                       "void posix_spawn_file_actions(int);\n"
                       "int forked(); int my_fork(); bool systemic();\n",
    "gui/menu.cpp": "void f(Shell& s) { s.wxShell(); obj->wxExecute(\"x\"); }\n",
}

# (name, file added to the clean tree, its text, the line of the finding, the call named).
CAUGHT = [
    ("fork", "helper/main.cpp", "int main() {\n  pid_t child = fork();\n}\n", 2, "fork"),
    ("vfork", "helper/a.cpp", "if (vfork() == 0) {}\n", 1, "vfork"),
    ("execl", "helper/b.cpp", 'execl("/bin/sh", "sh", nullptr);\n', 1, "execl"),
    ("execle", "helper/c.cpp", 'execle(path, path, nullptr, envp);\n', 1, "execle"),
    ("execlp", "helper/d.cpp", 'execlp("sh", "sh", nullptr);\n', 1, "execlp"),
    ("execv", "helper/e.cpp", "execv(path, argv);\n", 1, "execv"),
    ("execve, global", "helper/f.cpp", "::execve(path, argv, envp);\n", 1, "execve"),
    ("execvp", "helper/g.cpp", "return execvp(argv[0], argv);\n", 1, "execvp"),
    ("execvpe", "helper/h.cpp", "execvpe(a, b, c);\n", 1, "execvpe"),
    ("fexecve", "helper/i.cpp", "fexecve(fd, argv, envp);\n", 1, "fexecve"),
    ("posix_spawn", "platform/j.cpp", "int e = posix_spawn(&pid, p, &fa, &at, a, env);\n", 1,
     "posix_spawn"),
    ("posix_spawnp", "platform/k.cpp", "posix_spawnp(&pid, \"lpstat\", nullptr, nullptr, a, e);\n",
     1, "posix_spawnp"),
    ("popen", "check/l.cpp", 'FILE* pipe = popen("lpstat -v", "r");\n', 1, "popen"),
    ("system(3)", "unattended/m.cpp", '\n\nint status = system("lpadmin -x Q");\n', 3, "system"),
    ("std::system", "unattended/n.cpp", 'if (std::system(line.c_str()) != 0) return;\n', 1,
     "system"),
    ("::system", "unattended/o.cpp", "return ::system(cmd);\n", 1, "system"),
    ("system after return", "unattended/p.cpp", "return system(cmd);\n", 1, "system"),
    ("a cast system", "unattended/q.cpp", "(void)system(cmd);\n", 1, "system"),
    ("wxExecute", "gui/r.cpp", "long pid = wxExecute(command, wxEXEC_ASYNC);\n", 1, "wxExecute"),
    ("wxShell", "gui/s.cpp", "  wxShell(\"ls\");\n", 1, "wxShell"),
    ("in an Objective-C++ file", "platform/t_mac.mm", "- (void)go { popen(\"x\", \"r\"); }\n", 1,
     "popen"),
    ("in a header", "platform/u.h", "#pragma once\ninline int go() { return fork(); }\n", 2,
     "fork"),
    ("after a comment on the line", "app/v.cpp", "/* fork() */ pid_t p = fork();\n", 1, "fork"),
    ("a door-named file elsewhere", "check/child_process.cpp", "fork();\n", 1, "fork"),
]


class CheckProcessStartsTest(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.src = os.path.join(folder.name, "src")
        for name, text in CLEAN_TREE.items():
            self.write(name, text)

    def write(self, name, text):
        path = os.path.join(self.src, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as source:
            source.write(text)

    def run_check(self):
        """The check's exit status and output on the test's tree, paths relative to its parent."""
        output = io.StringIO()
        here = os.getcwd()
        os.chdir(os.path.dirname(self.src))
        try:
            with contextlib.redirect_stdout(output), contextlib.redirect_stderr(io.StringIO()):
                status = check_process_starts["main"](["check-process-starts", "src"])
        finally:
            os.chdir(here)
        return status, output.getvalue()

    def test_a_tree_that_starts_programs_only_through_the_door_passes(self):
        self.assertEqual(self.run_check(), (0, ""))

    def test_each_way_of_starting_a_program_fails_at_its_line(self):
        for name, path, text, line, call in CAUGHT:
            with self.subTest(name):
                self.write(path, text)
                status, output = self.run_check()
                self.assertEqual(status, 1)
                self.assertEqual(output.splitlines(),
                                 [f"src/{path}:{line}: {call}() starts a program outside the door"])
                os.remove(os.path.join(self.src, path))

    def test_the_real_sources_start_programs_only_through_the_door(self):
        result = subprocess.run([sys.executable, CHECK], capture_output=True, text=True)
        self.assertEqual((result.returncode, result.stdout), (0, ""), result.stderr)


if __name__ == "__main__":
    unittest.main()
