#!/usr/bin/env python3
"""scripts/check-layers.py: an include up or sideways is caught at its line; clean trees pass."""

import contextlib
import io
import os
import runpy
import subprocess
import sys
import tempfile
import types
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
CHECK = os.path.join(ROOT, "scripts", "check-layers.py")

# The checker's file name has a hyphen: load its functions by path.
check_layers = types.SimpleNamespace(**runpy.run_path(str(CHECK)))

# A small tree that keeps the layers: each file includes only what its folder's row allows.
CLEAN_TREE = {
    "platform/log.h": "#pragma once\n#include <string>\n",
    "settings/keys.h": '#pragma once\n#include "platform/log.h"\n',
    "app/services.h": '#pragma once\n#include "settings/keys.h"\n#include "platform/log.h"\n',
    "help/help.h": '#pragma once\n#include "app/services.h"\n',
    "setup/form.h": '#pragma once\n#include "help/help.h"\n#include "form_detail.h"\n',
    "setup/form_detail.h": "#pragma once\n",
    "setup/form.cpp": '#include "setup/form.h"\n// #include "gui/window.h" is only a comment\n',
    "delegate/app_delegate.mm": '#import "setup/form.h"\n',
    "gui/window.cpp": '#include "delegate/app_delegate.h"\n#include <gtest/gtest.h>\n',
    "gui/window.h": '#pragma once\n#include <setup/form.h>\n',
    "main.cpp": '#include "gui/window.h"\n',
    # A system header named as one of src's folders is not that folder's.
    "platform/interfaces.cpp": '#include <net/if.h>\n#include <sys/socket.h>\n',
    "net/client.h": '#pragma once\n#include <settings/keys.h>\n',
    # Relative to the including file, down a layer and within its own folder.
    "setup/form_view.cpp": '#include "../help/help.h"\n#include "./form_detail.h"\n',
}

# (name, file added to the clean tree, its text, the finding the check prints).
CAUGHT = [
    ("upward: settings includes app", "settings/writer.cpp",
     '#include "settings/keys.h"\n#include "app/services.h"\n', "settings/writer.cpp:2: settings -> app"),
    ("sideways: help includes setup", "help/help.cpp",
     '#include "help/help.h"\n\n#include "setup/form.h"\n', "help/help.cpp:3: help -> setup"),
    ("the unattended run includes the delegate", "unattended/run.cpp",
     '#include "delegate/app_delegate.h"\n', "unattended/run.cpp:1: unattended -> delegate"),
    ("anything includes the helper", "gui/prompt.cpp", '  #  include "helper/check.h"\n',
     "gui/prompt.cpp:1: gui -> helper"),
    ("an Objective-C++ import up", "platform/log_mac.mm", '#import "gui/window.h"\n',
     "platform/log_mac.mm:1: platform -> gui"),
    ("a header includes up", "settings/writer.h",
     '#pragma once\n#include "app/services.h"\n', "settings/writer.h:2: settings -> app"),
    # src/ is an include folder of the build: these compile as well as the quoted form.
    ("an angle-bracket include up", "app/menu.cpp", '#include <gui/window.h>\n',
     "app/menu.cpp:1: app -> gui"),
    ("a relative include up", "app/view.cpp", '#include "../gui/window.h"\n',
     "app/view.cpp:1: app -> gui"),
    ("a header's relative include sideways", "help/help_detail.h",
     '#pragma once\n#include "../setup/form.h"\n', "help/help_detail.h:2: help -> setup"),
]


class CheckLayersTest(unittest.TestCase):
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

    def run_check(self, src):
        # Paths print relative to the working directory: run where src's parent is.
        return subprocess.run([sys.executable, CHECK, "src"], cwd=os.path.dirname(src),
                              capture_output=True, text=True)

    def test_a_clean_tree_passes(self):
        result = self.run_check(self.src)
        self.assertEqual((result.returncode, result.stdout), (0, ""), result.stderr)

    def test_each_include_against_the_layers_fails_at_its_line(self):
        for name, path, text, finding in CAUGHT:
            with self.subTest(name):
                self.write(path, text)
                result = self.run_check(self.src)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stdout.splitlines(), [f"src/{finding}"])
                os.remove(os.path.join(self.src, path))

    def test_a_folder_without_a_row_fails(self):
        self.write("widgets/button.cpp", '#include "platform/log.h"\n')
        result = self.run_check(self.src)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout.splitlines(),
                         ["src/widgets: widgets has no row in the layer matrix"])

    def test_a_cycle_in_the_matrix_fails_before_any_file_is_read(self):
        self.assertIsNone(check_layers.cycle(check_layers.LAYERS))
        cyclic = dict(check_layers.LAYERS)
        cyclic["settings"] = ("platform", "net")  # net already includes settings
        longer = dict(check_layers.LAYERS)
        longer["platform"] = ("app",)  # app -> settings -> platform -> app
        for matrix, folders in ((cyclic, {"net", "settings"}),
                                (longer, {"app", "settings", "platform"})):
            loop = check_layers.cycle(matrix)
            self.assertEqual(loop[0], loop[-1], loop)
            self.assertTrue(folders <= set(loop), loop)
        errors = io.StringIO()
        with contextlib.redirect_stderr(errors):
            self.assertEqual(check_layers.main(["check-layers", self.src], matrix=cyclic), 1)
        self.assertRegex(errors.getvalue(), r"cycle: (net -> settings -> net|settings -> net -> settings)")

    def test_the_real_sources_keep_their_layers(self):
        result = subprocess.run([sys.executable, CHECK], capture_output=True, text=True)
        self.assertEqual((result.returncode, result.stdout), (0, ""), result.stderr)


if __name__ == "__main__":
    unittest.main()
