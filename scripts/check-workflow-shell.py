#!/usr/bin/env python3
"""Runs shellcheck on every `run:` step of the GitHub workflows (bash, as the runners use).

Usage: scripts/check-workflow-shell.py [WORKFLOW.yml ...]   (default: .github/workflows/*.yml)
`${{ ... }}` expressions are replaced by a placeholder word first, as the runner substitutes them
before the shell sees the script. Exit status 1 when shellcheck finds something.
"""

import glob
import os
import re
import subprocess
import sys
import tempfile

import yaml

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def steps(workflow):
    for job_name, job in (workflow.get("jobs") or {}).items():
        for number, step in enumerate(job.get("steps") or [], 1):
            if "run" in step:
                yield f"{job_name} step {number} ({step.get('name', 'unnamed')})", step["run"]


def main(argv):
    paths = argv[1:] or sorted(glob.glob(os.path.join(ROOT, ".github", "workflows", "*.yml")))
    failed = 0
    for path in paths:
        with open(path, encoding="utf-8") as source:
            workflow = yaml.safe_load(source)
        for where, script in steps(workflow):
            script = re.sub(r"\$\{\{[^}]*\}\}", "EXPRESSION", script)
            with tempfile.NamedTemporaryFile("w", suffix=".sh", delete=False) as file:
                file.write("#!/bin/bash\nset -e\n" + script)
            result = subprocess.run(["shellcheck", "--shell=bash", file.name],
                                    capture_output=True, text=True)
            os.unlink(file.name)
            if result.returncode != 0:
                failed += 1
                print(f"--- {os.path.relpath(path, ROOT)}: {where}\n{result.stdout}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
