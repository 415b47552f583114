"""Compiles what `lossless --format=latex` writes and reads the PDF back.

    python3 latex_test.py -- [EMULATOR...] TOOL

runs the tool (through an emulator such as Wine in a cross build) in a
scratch folder on a textbook problem whose names LaTeX must escape, and
compiles with `pdflatex -interaction=nonstopmode -halt-on-error`:
the explanation as a whole document (--format=latex-document), and the
trace and the Hungarian explanation as parts (--format=latex) that a
document of the test's own \\input's, which sets no input encoding and so
reads UTF-8 as LaTeX does by default. Each must compile without a missing
character, and `pdftotext -layout` must find in the PDF the text the tool
writes in text form: every row of the explanation's tables, its steps and
its conclusion, the trace's dependency lines, final tableau and verdict.
pdflatex and pdftotext (Debian: texlive-latex-base and poppler-utils) must
be on the PATH; where one is missing the test is skipped with exit status
77, but not under CI (CI set in the environment), where that fails.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unicodedata

SKIPPED = 77

# Aho, Beeri and Ullman's example of a lossless decomposition of ABCDE,
# with three of its attributes renamed to names that LaTeX reads as markup
# or prints as other characters in its default font encoding.
NAMES = {"C": "C#", "D": "R&D", "E": "E<1>"}
SCHEMES = ["AD", "AB", "BE", "CDE", "AE"]
DEPENDENCIES = [("A", "C"), ("B", "C"), ("C", "D"), ("DE", "C"), ("CE", "A")]


def names(letters):
    return sorted(NAMES.get(x, x) for x in letters)


PROBLEM = "".join(",".join(names(s)) + "\n" for s in SCHEMES) + "\n" + "".join(
    ",".join(NAMES.get(x, x) for x in lhs) + "->" + ",".join(NAMES.get(x, x) for x in rhs) + "\n"
    for lhs, rhs in DEPENDENCIES)

# A document of the test's own that takes a part in.
WRAPPER = "\\documentclass{article}\n\\begin{document}\n\\input{%s}\n\\end{document}\n"


def fail(message):
    print("latex_test: " + message)
    sys.exit(1)


def find_programs():
    missing = [p for p in ("pdflatex", "pdftotext") if shutil.which(p) is None]
    if not missing:
        return
    what = " and ".join(missing)
    if os.environ.get("CI"):
        fail(what + " missing (texlive-latex-base, poppler-utils); under CI they must be there")
    print("latex_test: skipped: " + what + " missing "
          "(Debian: apt-get install texlive-latex-base poppler-utils)")
    sys.exit(SKIPPED)


def run_tool(tool, folder, args):
    """The tool's standard output of a run that must succeed, as text."""
    done = subprocess.run(tool + args, cwd=folder, capture_output=True, timeout=60)
    if done.returncode != 0:
        fail("lossless %s exited with %d: %s" % (" ".join(args), done.returncode,
                                                 done.stderr.decode(errors="replace")))
    return done.stdout.decode("utf-8")


def compile_pdf(folder, name):
    """The text pdftotext finds in the PDF that pdflatex makes of NAME.tex."""
    done = subprocess.run(
        ["pdflatex", "-interaction=nonstopmode", "-halt-on-error", name + ".tex"],
        cwd=folder, capture_output=True, timeout=120)
    with open(os.path.join(folder, name + ".log"), encoding="latin-1") as f:
        log = f.read()
    if done.returncode != 0:
        fail("pdflatex did not compile %s.tex:\n%s" % (name, log[-3000:]))
    if "Missing character" in log:
        fail("%s.pdf lacks characters:\n%s" % (name, "\n".join(
            line for line in log.splitlines() if "Missing character" in line)))
    done = subprocess.run(["pdftotext", "-layout", name + ".pdf", "-"], cwd=folder,
                          capture_output=True, timeout=60)
    if done.returncode != 0:
        fail("pdftotext failed on %s.pdf: %s" % (name, done.stderr.decode(errors="replace")))
    return done.stdout.decode("utf-8")


def words(text):
    """The words of a text as one string, the lines of its paragraphs joined
    where LaTeX broke them, a word it hyphenated made whole again, accents
    composed with their letters (pdftotext writes them apart) and the arrow
    of a dependency as the text writes it."""
    text = unicodedata.normalize("NFC", text)
    text = text.replace("\u2192", "->").replace("\u2019", "'")
    text = re.sub(r"(\w)-\n\s*(\w)", r"\1\2", text)
    return " ".join(text.split())


def check_lines(pdf, lines, what):
    """Every one of `lines` is a line of the PDF, word for word."""
    pdf_lines = [line.split() for line in pdf.splitlines()]
    for line in lines:
        if line.split() not in pdf_lines:
            fail("%s: the PDF has no line '%s':\n%s" % (what, line, pdf))


def check_words(pdf, sentences, what):
    """Every one of `sentences` is in the PDF's text, word for word."""
    text = words(pdf)
    for sentence in sentences:
        if words(sentence) not in text:
            fail("%s: the PDF does not say '%s':\n%s" % (what, sentence, pdf))


def table_rows(text):
    """The lines of the text form's tables, the heads and the labelled rows,
    without the text's mark of a changed cell."""
    heads = names("ABCDE")
    return [line.replace("*", "") for line in text.splitlines()
            if line.split() == heads or re.match(r"^\d+ \S+ +[ab]\d", line)]


def pass_line(line):
    """A line of the text trace that names a pass, "pass 1, DE ->C ", as
    the other formats write it, "pass 1, D,E->C"."""
    lead, dependency = line.split(", ", 1)
    lhs, rhs = dependency.split("->")
    return lead + ", " + ",".join(lhs.split()) + "->" + ",".join(rhs.split())


def main():
    if "--" not in sys.argv or sys.argv.index("--") != 1 or len(sys.argv) < 3:
        fail("usage: latex_test.py -- [EMULATOR...] TOOL")
    tool = sys.argv[2:]
    if os.path.exists(tool[-1]):
        tool[-1] = os.path.abspath(tool[-1])
    find_programs()
    with tempfile.TemporaryDirectory(prefix="lossless-latex-") as folder:
        with open(os.path.join(folder, "in.txt"), "w", encoding="utf-8", newline="\n") as f:
            f.write(PROBLEM)

        # The explanation as a whole document.
        text = run_tool(tool, folder, ["--explain", "in.txt", "out.txt"])
        latex = run_tool(tool, folder, ["--explain", "--format=latex-document", "in.txt",
                                        "out.txt"])
        if not latex.startswith("\\documentclass{article}"):
            fail("--format=latex-document does not start a document:\n" + latex)
        if "\\mathbf{" not in latex:
            fail("the explanation has no changed cell in bold:\n" + latex)
        with open(os.path.join(folder, "explained.tex"), "w", encoding="utf-8") as f:
            f.write(latex)
        pdf = compile_pdf(folder, "explained")
        rows = table_rows(text)
        if len(rows) != 8:  # two heads, five rows as built, the complete row
            fail("the text form's tables are not as expected:\n" + text)
        check_lines(pdf, rows, "the explanation")
        steps = [line for line in text.splitlines() if line.startswith("pass ")]
        check_words(pdf, steps + ["So the decomposition is lossless."], "the explanation")

        # The trace as a part of a document.
        trace = run_tool(tool, folder, ["--trace", "in.txt", "out.txt"])
        latex = run_tool(tool, folder, ["--trace", "--format=latex", "in.txt", "out.txt"])
        with open(os.path.join(folder, "traced.tex"), "w", encoding="utf-8") as f:
            f.write(latex)
        with open(os.path.join(folder, "trace_document.tex"), "w", encoding="utf-8") as f:
            f.write(WRAPPER % "traced")
        pdf = compile_pdf(folder, "trace_document")
        lines = trace.splitlines()
        passes = [line for line in lines if line.startswith("pass ")]
        # The last tableau: the rows between the last header line and the
        # verdict, each with its label.
        last = lines[len(lines) - 2 - len(SCHEMES):len(lines) - 2]
        final = ["%d %s %s" % (i + 1, ",".join(names(SCHEMES[i])), row.replace("\t", " "))
                 for i, row in enumerate(last)]
        check_lines(pdf, final, "the trace")
        if not passes:
            fail("the trace has no pass:\n" + trace)
        check_words(pdf, [pass_line(p) for p in passes] + [lines[-2]], "the trace")

        # The Hungarian explanation as a part: its words, accents and all.
        latex = run_tool(tool, folder, ["-e", "--lang=hu", "--format=latex", "in.txt",
                                        "out.txt"])
        with open(os.path.join(folder, "hungarian.tex"), "w", encoding="utf-8") as f:
            f.write(latex)
        with open(os.path.join(folder, "hungarian_document.tex"), "w", encoding="utf-8") as f:
            f.write(WRAPPER % "hungarian")
        pdf = compile_pdf(folder, "hungarian_document")
        check_words(pdf, ["A kiinduló tábla, sémánként egy sor:",
                          "A felbontás tehát veszteségmentes."], "the Hungarian explanation")
        check_lines(pdf, rows, "the Hungarian explanation")
    print("latex_test: the explanation and the trace compile with pdflatex and read back")


if __name__ == "__main__":
    main()
