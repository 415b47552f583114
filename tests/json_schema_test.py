"""Checks `lossless --json` against doc/lossless.schema.json.

    python3 json_schema_test.py SCHEMA EXAMPLES -- [EMULATOR...] TOOL

runs the tool (through an emulator such as Wine in a cross build) with
--json on every file of the folder EXAMPLES, on inputs that fail (a name no
scheme holds, a file that cannot be read, a fault of the command line, a
warning under --strict), on names that are not UTF-8, on a tableau too
large for its cells to be listed and with --batch, in a scratch folder
that holds a copy of the examples.
Every line of standard output must be a JSON object, ended by CR LF, that
the schema accepts, and each run must exit with the status it should and
write the objects it should. The schema is checked by the jsonschema module
(Debian: python3-jsonschema); where it is missing the test is skipped with
exit status 77, but not under CI (CI set in the environment), where that
fails.
"""

import json
import os
import subprocess
import sys
import tempfile

SKIPPED = 77

try:
    import jsonschema
except ImportError:
    if os.environ.get("CI"):
        print("json_schema_test: the Python module jsonschema is missing "
              "(python3-jsonschema); under CI it must be there")
        sys.exit(1)
    print("json_schema_test: skipped: the Python module jsonschema is missing "
          "(Debian: apt-get install python3-jsonschema)")
    sys.exit(SKIPPED)

WORKED = b"P,Q\nQ,R\n\nQ->R\n"
LOSSY = b"P,Q\nQ,R\n\nR->Q\n"

# The files of the scratch folder besides the examples.
FILES = {
    "worked.txt": WORKED,
    "lossy.txt": LOSSY,
    "unknown.txt": b"P,Q\nQ,R\n\nQ->R\nR->S\n",
    # Latin-2 names ("tű", "ár") next to a UTF-8 one ("é"), and a control
    # byte, which JSON escapes.
    "latin2.txt": b"t\xfb,\xe1r\n\xe1r,\xc3\xa9\x1b\n\n\xe1r->\xc3\xa9\x1b\nt\xfb->\xe1r\n",
    "warned.txt": b"A, B\nB,C\n\nB->C\n",
    # 101 schemes of a name each: 10201 cells, past the limit.
    "wide.txt": b"".join(b"N%d\n" % k for k in range(101)),
}


def fail(message):
    print("json_schema_test: " + message)
    sys.exit(1)


def main():
    if "--" not in sys.argv or sys.argv.index("--") != 3:
        fail("usage: json_schema_test.py SCHEMA EXAMPLES -- [EMULATOR...] TOOL")
    schema_path, examples = sys.argv[1], sys.argv[2]
    tool = sys.argv[4:]
    if os.path.exists(tool[-1]):
        tool[-1] = os.path.abspath(tool[-1])
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    validator_class = jsonschema.validators.validator_for(schema)
    validator_class.check_schema(schema)
    validator = validator_class(schema)

    example_names = sorted(os.listdir(examples))
    if not example_names:
        fail("no examples in " + examples)

    # Each run: its arguments, the exit status it must end with, and for
    # each object it writes the input and whether it has a verdict.
    runs = []
    for name in example_names:
        runs.append((["--json", "examples/" + name, "-"], 0, [("examples/" + name, True)]))
    runs += [
        (["--json", "worked.txt", "out.txt"], 0, [("worked.txt", True)]),
        (["--json", "--status", "lossy.txt", "out.txt"], 3, [("lossy.txt", True)]),
        (["--json", "latin2.txt", "out.txt"], 0, [("latin2.txt", True)]),
        (["--json", "wide.txt", "out.txt"], 0, [("wide.txt", True)]),
        (["--json", "unknown.txt", "out.txt"], 1, [("unknown.txt", False)]),
        (["--json", "missing.txt", "out.txt"], 1, [("missing.txt", False)]),
        (["--json", "--strict", "warned.txt", "out.txt"], 1, [("warned.txt", False)]),
        (["--json", "-x", "worked.txt"], 2, [(None, False)]),
        (["--json", "--trace", "worked.txt"], 2, [(None, False)]),
        (["--batch", "--json", "worked.txt", "lossy.txt", "unknown.txt", "missing.txt",
          "latin2.txt", "warned.txt", "wide.txt"], 1,
         [("worked.txt", True), ("lossy.txt", True), ("unknown.txt", False),
          ("missing.txt", False), ("latin2.txt", True), ("warned.txt", True),
          ("wide.txt", True)]),
        (["--batch", "--json"], 2, [(None, False)]),
    ]

    checked = 0
    with tempfile.TemporaryDirectory(prefix="lossless-json-") as scratch:
        files = dict(FILES)
        for name in example_names:
            with open(os.path.join(examples, name), "rb") as f:
                files["examples/" + name] = f.read()
        os.mkdir(os.path.join(scratch, "examples"))
        for name, data in files.items():
            with open(os.path.join(scratch, name), "wb") as f:
                f.write(data)
        for args, status, expected in runs:
            what = "lossless " + " ".join(args)
            done = subprocess.run(tool + args, cwd=scratch, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            if done.returncode != status:
                fail("%s exited with %d, not %d: %r" % (what, done.returncode, status,
                                                        done.stderr))
            out = done.stdout
            if args[-1] == "-" and status == 0:
                # The result file follows the object on standard output.
                out = out[:out.index(b"\r\n") + 2]
            if not out.endswith(b"\r\n"):
                fail("%s: standard output does not end with CR LF: %r" % (what, out[-200:]))
            lines = out[:-2].split(b"\r\n")
            if len(lines) != len(expected):
                fail("%s wrote %d lines, not %d" % (what, len(lines), len(expected)))
            for line, (input_name, decided) in zip(lines, expected):
                try:
                    instance = json.loads(line.decode("utf-8"))
                except (UnicodeDecodeError, ValueError) as e:
                    fail("%s: a line that is not JSON in UTF-8 (%s): %r" % (what, e, line[:200]))
                errors = sorted(validator.iter_errors(instance), key=lambda e: list(e.path))
                if errors:
                    fail("%s: the schema refuses the object: %s at %s" %
                         (what, errors[0].message, list(errors[0].path)))
                if instance["input"] != input_name:
                    fail("%s: the object names the input %r, not %r" %
                         (what, instance["input"], input_name))
                if (instance["verdict"] is not None) != decided:
                    fail("%s: the verdict of %r is %r" % (what, input_name, instance["verdict"]))
                if (instance["error"] is None) != decided:
                    fail("%s: the error of %r is %r" % (what, input_name, instance["error"]))
                if input_name == "latin2.txt" and instance["attributes"] != [
                        "t\u0171", "\u00e9\u001b", "\u00e1r"]:
                    fail("%s: the names are not read as UTF-8 and Latin-2: %r" %
                         (what, instance["attributes"]))
                checked += 1
    print("json_schema_test: %d objects of %d runs match %s" % (checked, len(runs), schema_path))


if __name__ == "__main__":
    main()
