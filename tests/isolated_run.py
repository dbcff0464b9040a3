#!/usr/bin/env python3
"""tools/isolated, which runs each step of tools/test: the step meets fresh folders, and what it
leaves in them fails it, each path named with the folder it was given; nothing of the run stays.

isolated_run.py <source folder>"""

import os
import subprocess
import sys
import unittest

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
ISOLATED = os.path.join(ROOT, "tools", "isolated")


def run(script, env=None):
    return subprocess.run([ISOLATED, "The step", "sh", "-c", script], env=env, capture_output=True, text=True,
                          timeout=60)


class IsolatedRun(unittest.TestCase):
    def test_what_a_step_leaves_is_named_by_its_folder(self):
        r = run('echo "$HOME"; mkdir "$HOME/.config" "$XDG_RUNTIME_DIR/ccache-tmp" && touch "$HOME/.config/a" '
                '"$TMPDIR/b" "$XDG_CACHE_HOME/c" "$XDG_RUNTIME_DIR/ccache-tmp/d"')
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertEqual(r.stderr.splitlines(), [
            "The step left these in the home, configuration, data, cache, runtime or temporary folder it was given:",
            "  in XDG_CACHE_HOME: c",
            "  in HOME: .config",
            "  in HOME: .config/a",
            "  in TMPDIR: b",
        ])
        self.assertFalse(os.path.exists(r.stdout.strip()), "the folders given outlive the step")

    def test_a_clean_step_passes_with_folders_of_its_own(self):
        r = run('echo "$HOME|$XDG_CONFIG_HOME|$XDG_DATA_HOME|$TMPDIR|${TAMBREL_DOCS_DIR-unset}"; '
                'touch "$TMPDIR/x" && rm "$TMPDIR/x"', dict(os.environ, TAMBREL_DOCS_DIR="/nowhere"))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stderr, "")
        *folders, docs = r.stdout.strip().split("|")
        self.assertEqual(docs, "unset")
        self.assertNotIn(os.path.expanduser("~"), folders)
        self.assertEqual(len({os.path.dirname(f) for f in folders}), 1, folders)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
