#!/usr/bin/env python3
"""The library's clients as its README gives them: the C and C++ clients it quotes are the files of
src/automation/examples, built and run with its own command lines; the Python example with a
display that nobody watches, and after the library was unregistered; and the operation reference
(docs/automation-reference.md) with an entry for every operation the library exports.

readme_clients.py <build folder> <tambrelink-regsvr> <libTambrelink.so>"""

import ctypes
import importlib.util
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
README = os.path.join(ROOT, "src", "automation", "README.md")
REFERENCE = os.path.join(ROOT, "docs", "automation-reference.md")
EXAMPLES = os.path.join(ROOT, "src", "automation", "examples")
PYTHON_EXAMPLE = os.path.join(ROOT, "tests", "automation_abi", "tambrex_client.py")
BUILD, REGSVR, LIBRARY = (os.path.abspath(a) for a in sys.argv[1:4])
sys.path.insert(0, os.path.dirname(PYTHON_EXAMPLE))
# Importing the example from the checkout writes no bytecode beside it.
sys.dont_write_bytecode = True
EXAMPLE_BYTECODE = importlib.util.cache_from_source(PYTHON_EXAMPLE)


def bytecode_written():
    return os.stat(EXAMPLE_BYTECODE).st_mtime_ns if os.path.exists(EXAMPLE_BYTECODE) else None


BYTECODE_BEFORE = bytecode_written()
import tambrex_client  # noqa: E402  the example's own declarations of the type table


def readme_text():
    with open(README, encoding="utf-8") as f:
        return f.read()


def command_lines(text, pattern):
    """The README's indented command lines that match pattern."""
    return [line[4:] for line in text.splitlines() if line.startswith("    ") and re.match(pattern, line[4:])]


class ReadmeClients(unittest.TestCase):
    def test_leaves_no_bytecode_in_the_checkout(self):
        self.assertEqual(bytecode_written(), BYTECODE_BEFORE, EXAMPLE_BYTECODE + " written")

    def test_readme_quotes_each_example_whole(self):
        quoted = re.findall(r"^```(?:c|cpp)\n(.*?)^```$", readme_text(), re.S | re.M)
        files = {}
        for name in os.listdir(EXAMPLES):
            with open(os.path.join(EXAMPLES, name), encoding="utf-8") as f:
                files[f.read()] = name
        # Each block named by the file it equals, or by its first line where it equals none.
        self.assertEqual(sorted(files.get(q, "a block without its file: " + q.partition("\n")[0]) for q in quoted),
                         sorted(files.values()))

    @classmethod
    def setUpClass(cls):
        """The checkout as the README sees it (its sources, tests and default build folder), with the
        examples built there by the README's own lines."""
        text = readme_text()
        cls.builds = command_lines(text, r"(cc|c\+\+) ")
        cls.runs = command_lines(text, r"TAMBRELINK_INSTRUMENT=virtual build/")
        # Every client the README runs: the C and C++ examples, then the Python example's lines.
        cls.clients = cls.runs + command_lines(text, r"TAMBRELINK_INSTRUMENT=virtual python3 ")
        cls.scratch = tempfile.TemporaryDirectory()
        # Removed however the class ends: tearDownClass is not run when setUpClass fails.
        cls.addClassCleanup(cls.scratch.cleanup)
        cls.work = cls.scratch.name
        for name in ("src", "tests"):
            os.symlink(os.path.join(ROOT, name), os.path.join(cls.work, name))
        os.symlink(BUILD, os.path.join(cls.work, "build"))
        # The lines' python3 is the interpreter that runs this test, the one the build found: not a
        # wrapper that may come first on PATH (a version manager's, which takes a second a start, and
        # far more on a loaded machine, each of the scores of times the lines run).
        cls.python = os.path.join(cls.work, "python")
        os.mkdir(cls.python)
        os.symlink(sys.executable, os.path.join(cls.python, "python3"))
        cls.built = [subprocess.run(line, shell=True, cwd=cls.work, capture_output=True, text=True) for line in cls.builds]

    def run_client(self, line, env=None):
        env = dict(os.environ if env is None else env)
        env["PATH"] = self.python + os.pathsep + env.get("PATH", os.defpath)
        return subprocess.run(line, shell=True, cwd=self.work, env=env, capture_output=True, text=True, timeout=120)

    def test_examples_build_and_run_as_written(self):
        self.assertEqual(sorted(re.search(r"src/automation/examples/(\S+)", b).group(1) for b in self.builds),
                         sorted(os.listdir(EXAMPLES)), "one build line per example")
        self.assertEqual(len(self.runs), len(self.builds), "one run line per example")
        for line, r in zip(self.builds, self.built):
            with self.subTest(build=line):
                self.assertEqual(r.returncode, 0, r.stderr)
        for line in self.runs:
            with self.subTest(run=line):
                r = self.run_client(line)
                self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                m = re.search(r"350000000,(\S+)", r.stdout)
                self.assertTrue(m, r.stdout)
                self.assertAlmostEqual(float(m.group(1)), -6.0, delta=0.1)
                self.assertIn("error 0x800A000D, Type mismatch", r.stdout)
        # The Python example's lines, headless.
        for line in self.clients[len(self.runs):]:
            with self.subTest(run=line):
                r = self.run_client(line)
                self.assertEqual(r.returncode, 0, r.stdout + r.stderr)

    def test_clients_without_an_instrument_say_so(self):
        env = {k: v for k, v in os.environ.items() if k != "TAMBRELINK_INSTRUMENT"}
        for line in self.clients:
            line = line.replace("TAMBRELINK_INSTRUMENT=virtual ", "", 1)
            with self.subTest(run=line):
                r = self.run_client(line, env)
                self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
                self.assertNotIn("Traceback", r.stderr)
                self.assertIn("no instrument found", r.stderr)

    def test_clients_say_why_the_registry_does_not_serve_them(self):
        """A registry that cannot be read, is not text, is cut short, or names a library that cannot be
        loaded: every client answers 1 and says which, naming the registry and how to register, never
        a bare traceback or a plain "not registered" for a library it found registered, and never to
        register "again" a library that was not registered."""
        import _ctypes  # a shared library that is not the server
        with tempfile.TemporaryDirectory() as scratch:
            good = os.path.join(scratch, "good.ini")
            moved = os.path.join(scratch, "moved", "libTambrelink.so")
            os.makedirs(os.path.dirname(moved))
            shutil.copy(LIBRARY, moved)
            subprocess.run([REGSVR, moved], env=dict(os.environ, TAMBRELINK_REGISTRY=good), check=True)
            with open(good, encoding="utf-8") as f:
                text = f.read()
            os.remove(moved)  # the build moved on since it was registered
            other = text.replace(moved, _ctypes.__file__)
            cases = [("the registered library is gone", text, "but the library at %s cannot be loaded" % moved),
                     ("the registered library is not the server", other,
                      "but the library at %s cannot be loaded" % _ctypes.__file__),
                     ("nothing is registered", "", "Tambrelink.Tambrex is not registered in"),
                     ("the registry is a folder", None, "cannot read the registry"),
                     ("the registry is not text", bytes(range(256)) * 4, "")]
            # Cut short in the middle of each line of its class's two sections.
            end = 0
            for line in text.splitlines(keepends=True)[:12]:
                cases.append(("the registry cut at byte %d" % (end + len(line) // 2), text[:end + len(line) // 2], ""))
                end += len(line)
            if os.geteuid() != 0:  # root reads whatever the mode says
                cases.append(("the registry is not readable", text, "cannot read the registry"))
            for n, (what, content, says) in enumerate(cases):
                registry = os.path.join(scratch, "registry-%d.ini" % n)
                if content is None:
                    os.mkdir(registry)
                else:
                    with open(registry, "wb") as f:
                        f.write(content.encode() if isinstance(content, str) else content)
                    if "not readable" in what:
                        os.chmod(registry, 0)
                for line in self.clients:
                    with self.subTest(what, run=line):
                        r = self.run_client(line, dict(os.environ, TAMBRELINK_REGISTRY=registry))
                        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
                        self.assertNotIn("Traceback", r.stderr)
                        self.assertIn(registry, r.stderr)
                        self.assertIn("register the library", r.stderr)
                        self.assertIn(says, r.stderr)
                        if line in self.runs:  # the C and C++ examples: "again" only for a library registered before
                            self.assertEqual("register the library again" in r.stderr, "cannot be loaded" in r.stderr,
                                             r.stderr)

    def test_clients_take_a_registry_with_another_programs_bytes(self):
        """Bytes that are not UTF-8 in another program's section, before or after the library's own:
        every client measures, as the registry serves them. In the library's own section, which its
        registration writes as text, the Python client says so in one line, and what it advises
        (registering again, which keeps the other program's section) makes it measure."""
        other = b"[Other.Program]\nPath=/opt/caf\xe9\n\n"
        with tempfile.TemporaryDirectory() as scratch:
            registry = os.path.join(scratch, "registry.ini")
            env = dict(os.environ, TAMBRELINK_REGISTRY=registry)
            own = os.path.join(scratch, "own.ini")
            subprocess.run([REGSVR, LIBRARY], env=dict(os.environ, TAMBRELINK_REGISTRY=own), check=True)
            with open(own, "rb") as f:
                text = f.read()
            for what, content in (("before", other + text), ("after", text + other)):
                with open(registry, "wb") as f:
                    f.write(content)
                for line in self.clients:
                    with self.subTest("another program's bytes " + what + " the library's", run=line):
                        r = self.run_client(line, env)
                        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
            with open(registry, "wb") as f:
                f.write(text.replace(b"\nName=", b"\nName=\xff", 1) + other)
            python = [line for line in self.clients if " python3 " in line]
            for line in python:
                with self.subTest("the library's own section", run=line):
                    r = self.run_client(line, env)
                    self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
                    self.assertEqual(r.stderr.count("\n"), 1, r.stderr)
                    self.assertIn("cannot read the registry %s: the library's section [" % registry, r.stderr)
                    self.assertIn("register the library", r.stderr)
            subprocess.run([REGSVR, LIBRARY], env=env, check=True)
            with open(registry, "rb") as f:
                self.assertIn(other.strip(), f.read())
            for line in python:
                with self.subTest("registered again", run=line):
                    r = self.run_client(line, env)
                    self.assertEqual(r.returncode, 0, r.stdout + r.stderr)

    def test_readme_calls_give_each_operation_its_arguments(self):
        table = tambrex_client.TypeTable.in_dll(ctypes.CDLL(LIBRARY), "TambrelinkTypeTable")
        counts = {}
        for i in range(table.operationCount):
            op = table.operations[i]
            counts[op.name.decode()] = op.paramCount
        calls = [(name, args) for name, args in re.findall(r"`(\w+)\(([^`]*)\)`", readme_text()) if name in counts]
        self.assertTrue(calls)
        for name, args in calls:
            with self.subTest(call="%s(%s)" % (name, args)):
                self.assertEqual(len(args.split(",")) if args.strip() else 0, counts[name])

    def test_reference_has_an_entry_for_every_operation(self):
        """docs/automation-reference.md heads one entry with each operation the library exports, its
        parameters named as the type table names them, in their order; its calls give each
        operation its number of arguments."""
        table = tambrex_client.TypeTable.in_dll(ctypes.CDLL(LIBRARY), "TambrelinkTypeTable")
        exported = sorted((op.name.decode(), ", ".join(op.params[j].name.decode() for j in range(op.paramCount)))
                          for op in (table.operations[i] for i in range(table.operationCount)))
        with open(REFERENCE, encoding="utf-8") as f:
            text = f.read()
        self.assertEqual(sorted(re.findall(r"^### `(\w+)\(([^`]*)\)`$", text, re.M)), exported)
        counts = {name: len(params.split(", ")) if params else 0 for name, params in exported}
        for name, args in re.findall(r"`(\w+)\(([^`]*)\)`", text):
            with self.subTest(call="%s(%s)" % (name, args)):
                self.assertIn(name, counts)
                self.assertEqual(len(args.split(",")) if args.strip() else 0, counts[name])

    def test_reference_client_runs_as_written(self):
        """The Python client that the reference gives, saved under the name and run with the line it
        gives, loads the library, calibrates and measures the attenuator; without an instrument it
        says so."""
        with open(REFERENCE, encoding="utf-8") as f:
            text = f.read()
        blocks = re.findall(r"^```python\n(.*?)^```$", text, re.S | re.M)
        runs = command_lines(text, r"TAMBRELINK_INSTRUMENT=virtual python3 ")
        self.assertEqual((len(blocks), len(runs)), (1, 1))
        path = os.path.join(self.work, re.search(r"python3 (\S+)", runs[0]).group(1))
        with open(path, "w", encoding="utf-8") as f:
            f.write(blocks[0])
        self.addCleanup(os.remove, path)
        r = self.run_client(runs[0])
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        for name in ("SetFreqPlan", "MeasCal", "AppCal", "Measure", "SetLimits", "CloseVNA"):
            self.assertIn("\n%s: OK\n" % name, "\n" + r.stdout)
        m = re.search(r"^GetData: 350000000,(\S+)$", r.stdout, re.M)
        self.assertTrue(m, r.stdout)
        self.assertAlmostEqual(float(m.group(1)), -6.0, delta=0.1)
        env = {k: v for k, v in os.environ.items() if k != "TAMBRELINK_INSTRUMENT"}
        r = self.run_client(runs[0].replace("TAMBRELINK_INSTRUMENT=virtual ", "", 1), env)
        self.assertEqual((r.returncode, r.stderr), (1, "no instrument found\n"), r.stdout)

    def test_reference_table_gives_the_library_types(self):
        """The reference's table of operations gives every parameter the type the library's type
        table gives it, and each operation its result: a client that passes what the table says
        calls the function table right."""
        table = tambrex_client.TypeTable.in_dll(ctypes.CDLL(LIBRARY), "TambrelinkTypeTable")
        params = {"String": tambrex_client.P_STRING, "Integer": tambrex_client.P_INTEGER,
                  "Double": tambrex_client.P_DOUBLE, "Variant": tambrex_client.P_VARIANT,
                  "Variant ref": tambrex_client.P_VARIANT_REF, "Double ref": tambrex_client.P_DOUBLE_REF}
        results = {"text": tambrex_client.P_STRING, "Integer": tambrex_client.P_INTEGER,
                   "variant": tambrex_client.P_VARIANT, "none": tambrex_client.P_NONE}
        exported = {}
        for i in range(table.operationCount):
            op = table.operations[i]
            exported[op.name.decode()] = (op.position, [(op.params[j].name.decode(), op.params[j].type)
                                                        for j in range(op.paramCount)], op.resultType)
        with open(REFERENCE, encoding="utf-8") as f:
            rows = re.findall(r"^\| (\d+) \| `(\w+)` \|([^|]*)\|([^|]*)\|$", f.read(), re.M)
        self.assertEqual(sorted(name for _, name, _, _ in rows), sorted(exported))
        for position, name, cell, result in rows:
            with self.subTest(operation=name):
                given = []
                for item in filter(None, (i.strip() for i in cell.split(","))):
                    m = re.fullmatch(r"`(\w+)` (.+)", item)
                    self.assertTrue(m and m.group(2) in params, "no type given: " + item)
                    given.append((m.group(1), params[m.group(2)]))
                self.assertEqual((int(position), given, results.get(result.strip())), exported[name])

    def test_python_example_needs_no_user_where_a_display_counts_as_reachable(self):
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        r = subprocess.run([sys.executable, PYTHON_EXAMPLE], env=env, capture_output=True, text=True, timeout=120)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)

    def test_python_example_says_the_library_is_not_registered(self):
        with tempfile.TemporaryDirectory() as work:
            env = dict(os.environ, TAMBRELINK_REGISTRY=os.path.join(work, "registry.ini"))
            for args in ([], ["-u"]):
                subprocess.run([REGSVR, *args, LIBRARY], env=env, check=True)
            r = subprocess.run([sys.executable, PYTHON_EXAMPLE], env=env, capture_output=True, text=True, timeout=120)
            self.assertEqual(r.returncode, 1)
            self.assertNotIn("Traceback", r.stderr)
            self.assertIn("Tambrelink.Tambrex is not registered in " + env["TAMBRELINK_REGISTRY"], r.stderr)

    def test_registration_says_why_it_failed(self):
        """tambrelink-regsvr, registering and unregistering, tells the registry's path that could not
        be written and why: a file where the registry's folder should be, and (as root) another
        user's link in a shared folder given as the configuration folder, behind which nothing is
        made."""
        with tempfile.TemporaryDirectory() as work:
            blocker, closed = os.path.join(work, "file"), os.path.join(work, "closed")
            open(blocker, "w").close()
            os.mkdir(closed, 0o700)
            cases = [("a file where the folder should be", {"TAMBRELINK_REGISTRY": os.path.join(blocker, "registry.ini")},
                      os.path.join(blocker, "registry.ini.lock") + ": Not a directory")]
            if os.geteuid() == 0:
                shared = os.path.join(work, "shared")
                os.mkdir(shared)
                os.chmod(shared, 0o1777)
                link = os.path.join(shared, "config")
                os.symlink(closed, link)
                os.lchown(link, 65534, 65534)
                cases.append(("another user's link as the configuration folder", {"XDG_CONFIG_HOME": link},
                              link + ": a link in a shared folder that belongs to another user is not followed"))
            for what, variables, why in cases:
                env = {k: v for k, v in os.environ.items() if k not in ("TAMBRELINK_REGISTRY", "XDG_CONFIG_HOME")}
                env.update(variables)
                for args in ([], ["-u"]):
                    with self.subTest(what, args=args):
                        r = subprocess.run([REGSVR, *args, LIBRARY], env=env, capture_output=True, text=True,
                                           timeout=60)
                        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
                        self.assertEqual(r.stderr, "registration failed: %s (0x80040201)\n" % why)
            self.assertEqual(os.listdir(closed), [])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
