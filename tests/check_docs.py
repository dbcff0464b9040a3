#!/usr/bin/env python3
"""The documents agree with the tree: every path that docs/map.md and README.md name exists, the
map accounts for every test folder, and every build they and the tools run uses the one compiler
cache set-up.

check_docs.py <source folder>"""

import glob
import os
import re
import sys
import unittest

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
TOP = ("src/", "tests/", "sim/", "tools/", "fuzz/", "bench/", "cmake/", "docs/", ".ci/")


def quoted(name):
    with open(os.path.join(ROOT, name), encoding="utf-8") as f:
        return re.findall(r"`([^`\n]+)`", f.read())


def expand(path):
    """A path with "{a,b}" as the paths it stands for."""
    m = re.search(r"\{([^}]*)\}", path)
    if not m:
        return [path]
    return [p for alt in m.group(1).split(",") for p in expand(path[:m.start()] + alt + path[m.end():])]


class Map(unittest.TestCase):
    def test_every_path_named_exists(self):
        for doc in ("docs/map.md", "README.md"):
            for token in quoted(doc):
                if not token.startswith(TOP) or "<" in token or " " in token:
                    continue
                for path in expand(token):
                    with self.subTest(doc=doc, path=path):
                        self.assertTrue(glob.glob(os.path.join(ROOT, path)), path + " is not in the tree")

    def test_every_test_folder_is_named(self):
        """Named by itself, or a subsystem's by the rule: tests/<s>/ for its engines, tests/<s>_ui/
        for its windows, where the map names src/<s>/."""
        named, subsystems = set(), set()
        for token in quoted("docs/map.md"):
            named.add(token.strip("/"))
            m = re.match(r"tests/([^/<]+)", token)
            if m:
                named.add(m.group(1))
            m = re.fullmatch(r"src/([^/<]+)/", token)
            if m:
                subsystems.add(m.group(1))
        for entry in sorted(os.listdir(os.path.join(ROOT, "tests"))):
            if os.path.isdir(os.path.join(ROOT, "tests", entry)):
                with self.subTest(folder=entry):
                    covered = entry in named or re.sub(r"_ui$", "", entry) in subsystems
                    self.assertTrue(covered, "tests/" + entry + " is not in docs/map.md")
    def test_the_test_targets_are_named_as_built(self):
        """Each test folder's executable is test_<folder>, and the map says so; every test_ target
        the map names is built."""
        with open(os.path.join(ROOT, "tests", "CMakeLists.txt"), encoding="utf-8") as f:
            cmake = f.read()
        built = dict(re.findall(r"tambrel_tests\((test_\w+) \$\{CMAKE_CURRENT_SOURCE_DIR\}/(\w+)", cmake))
        built.update((t, t[len("test_"):]) for t in re.findall(r"add_executable\((test_\w+)", cmake))
        for target, folder in built.items():
            with self.subTest(target=target):
                self.assertEqual(target, "test_" + folder)
        tokens = quoted("docs/map.md")
        self.assertIn("test_<folder>", tokens)
        for token in tokens:
            if re.fullmatch(r"test_\w+", token):
                with self.subTest(named=token):
                    self.assertIn(token, built)

    def test_folders_that_list_their_files_are_named(self):
        """A source folder whose .cpp files a CMakeLists.txt names one by one is named in the map's
        paragraph on files listed by name; the rest are globbed."""
        listed = set()
        for cmake in glob.glob(os.path.join(ROOT, "**", "CMakeLists.txt"), recursive=True):
            if os.path.relpath(cmake, ROOT).startswith(("build", "tests" + os.sep)):
                continue
            with open(cmake, encoding="utf-8") as f:
                text = f.read()
            here = os.path.relpath(os.path.dirname(cmake), ROOT)
            for var, path in re.findall(r"\$\{(CMAKE_CURRENT_SOURCE_DIR|PROJECT_SOURCE_DIR)\}/([\w/.-]+\.cpp)", text):
                full = os.path.join(here, path) if var == "CMAKE_CURRENT_SOURCE_DIR" else path
                listed.add(os.path.dirname(os.path.normpath(full)).replace(os.sep, "/") + "/")
        self.assertTrue(listed)
        with open(os.path.join(ROOT, "docs", "map.md"), encoding="utf-8") as f:
            paragraphs = f.read().split("\n\n")
        by_name = " ".join(p for p in paragraphs if "by name" in p)
        for folder in sorted(listed):
            with self.subTest(folder=folder):
                self.assertIn("`" + folder + "`", by_name)

    def test_test_files_built_into_another_program_are_named(self):
        """A test file that tests/CMakeLists.txt names for a program other than its folder's suite
        (test_<folder>) is named, by file, in the map's paragraph on files listed by name."""
        with open(os.path.join(ROOT, "tests", "CMakeLists.txt"), encoding="utf-8") as f:
            cmake = f.read()
        with open(os.path.join(ROOT, "docs", "map.md"), encoding="utf-8") as f:
            by_name = " ".join(p for p in f.read().split("\n\n") if "by name" in p)
        named = re.findall(r"(?:add_executable|target_sources)\((\w+)([^)]*)\)", cmake)
        self.assertTrue(named)
        for target, body in named:
            for folder, name in re.findall(r"\$\{CMAKE_CURRENT_SOURCE_DIR\}/(\w+)/([\w.-]+\.cpp)", body):
                if target != "test_" + folder:
                    path = "tests/%s/%s" % (folder, name)
                    with self.subTest(target=target, file=path):
                        self.assertTrue("`%s`" % path in by_name, path + " is not in docs/map.md's paragraph on files listed by name")

    def test_every_build_shares_the_compiler_cache(self):
        for tool in ("tools/run", "tools/test", "tools/fuzz"):
            with self.subTest(tool=tool), open(os.path.join(ROOT, tool), encoding="utf-8") as f:
                self.assertIn(". tools/ccache-env\n", f.read())
        for doc in ("docs/map.md", "README.md", "src/automation/README.md"):
            with open(os.path.join(ROOT, doc), encoding="utf-8") as f:
                commands = [line.strip() for line in f if line.startswith("    ")]
            for token in quoted(doc) + commands:
                if "cmake --build" in token:
                    with self.subTest(doc=doc, build=token):
                        self.assertNotRegex(token, r"(?<!tools/ccache-env )cmake --build")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
