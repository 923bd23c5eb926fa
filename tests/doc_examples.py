#!/usr/bin/env python3
"""Runs the examples of the README, the other documents and the manual pages, in order, and
compares what they print with what the documents show.

An example is a "$ COMMAND" line in a ```console block of a Markdown document, or in an .EX
block of a manual page's EXAMPLES section; the lines after it, up to the next command or the
block's end, are what it prints (standard output and standard error as a terminal shows them,
without the CRs of the records' line ends); in a manual page, a line indented by four spaces
goes on the line before it. A command that ends in a backslash goes on on the
next line. The examples of one document run one after another in one scratch directory, each
in a shell of its own, with the built programs first on PATH.

A block of examples of gigabytes is run smaller: where a command of the block holds a number
of 1000000 or more, every number of 100000 or more in its commands is divided by 1000, and
what they print is compared in its shape (numbers, checksums and record texts masked). A block whose programs are not built or found (mpirun) is skipped with a word.

Usage: doc_examples.py BUILD_DIR DOCUMENT...
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

MARK = "\x01-- next example --\x01"
BIG = 1000000
SCALED_FROM = 100000
SCALE = 1000


def roff_text(line):
    """A manual page's line as the reader sees it."""
    line = line.replace("\\-", "-").replace("\\(aq", "'").replace("\\(dq", '"').replace("\\e", "\\")
    line = line.replace("\\&", "").replace("\\(em", "--").replace("\\(en", "-").replace("\\ ", " ")
    return re.sub(r"\\f[BIRP]", "", line)


def markdown_blocks(lines):
    blocks, block = [], None
    for line in lines:
        if block is None and line.strip() == "```console":
            block = []
        elif block is not None and line.strip() == "```":
            blocks.append(block)
            block = None
        elif block is not None:
            block.append(line)
    return blocks


def manual_blocks(lines):
    blocks, block, examples = [], None, False
    for line in lines:
        if line.startswith(".SH"):
            examples = line.split(None, 1)[1:] == ["EXAMPLES"]
        elif examples and line.startswith(".EX"):
            block = []
        elif block is not None and line.startswith(".EE"):
            blocks.append(block)
            block = None
        elif block is not None and line.startswith("    ") and block:
            # A line too long for 80 columns goes on, indented, on the next.
            block[-1] += " " + roff_text(line).strip()
        elif block is not None:
            block.append(roff_text(line))
    return blocks


def examples_of(block):
    """[(command, [lines shown])] of one block."""
    examples, i = [], 0
    while i < len(block):
        line = block[i]
        i += 1
        if not line.startswith("$ "):
            if examples:
                examples[-1][1].append(line)
            continue
        command = line[2:]
        while command.endswith("\\") and i < len(block):
            command = command[:-1] + "\n" + block[i]
            i += 1
        examples.append((command, []))
    for _, shown in examples:
        while shown and shown[-1] == "":
            shown.pop()
    return examples


# A number standing alone or before a letter ("1000d" for sed), not part of a name, an option
# (-l100), a field (1:10) or a path.
NUMBER = r"(?<![\w.:/-])\d+"


def numbers_in(command):
    return [int(n) for n in re.findall(NUMBER, command)]


def scaled(command):
    def smaller(match):
        n = int(match.group(0))
        return str(n // SCALE) if n >= SCALED_FROM else match.group(0)

    return re.sub(NUMBER, smaller, command)


def shape(text):
    text = re.sub(r"\b[0-9a-f]{32}\b", "H", text)
    text = re.sub(r"(?<![A-Za-z0-9-])(?=[A-Z0-9-]*[A-Z-])[A-Z0-9-]{8,}", "T", text)
    return re.sub(r"\d+", "N", text)


def run_block(examples, directory, environment):
    """Runs the commands of one block; returns the failures."""
    failures = []
    script = []
    commands = []
    is_scaled = any(n >= BIG for command, _ in examples for n in numbers_in(command))
    for command, shown in examples:
        run = scaled(command) if is_scaled else command
        commands.append((command, run, shown, is_scaled))
        # Each command's status is kept for a later "echo $?".
        script.append(run + "\nrecgen_doc_status=$?; printf '%s'; (exit $recgen_doc_status)" % MARK)
    result = subprocess.run(["bash", "-c", "\n".join(script)], cwd=directory, env=environment,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                            timeout=600)
    outputs = result.stdout.decode("utf-8", "replace").replace("\r", "").split(MARK)
    for (command, run, shown, was_scaled), output in zip(commands, outputs):
        got = output[:-1] if output.endswith("\n") else output
        expected = "\n".join(shown)
        same = shape(got) == shape(expected) if was_scaled else got == expected
        if not same:
            failures.append("$ %s\n(run as: %s)\n--- the document shows:\n%s\n--- it printed:\n%s" %
                            (command, run, expected, got))
    return failures


def needs(examples):
    words = set()
    for command, _ in examples:
        words.update(re.findall(r"[\w-]+", command))
    return words


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    build = os.path.abspath(sys.argv[1])
    environment = dict(os.environ)
    environment["PATH"] = build + os.pathsep + environment.get("PATH", "")
    environment["LC_ALL"] = "C"
    # Open MPI under root, and more ranks than processors, as the documents' examples ask.
    environment["OMPI_ALLOW_RUN_AS_ROOT"] = "1"
    environment["OMPI_ALLOW_RUN_AS_ROOT_CONFIRM"] = "1"
    environment["OMPI_MCA_rmaps_base_oversubscribe"] = "1"
    environment["OMPI_MCA_odls_base_sigkill_timeout"] = "0"
    failed = 0
    ran = 0
    for document in sys.argv[2:]:
        with open(document, encoding="utf-8") as file:
            lines = file.read().splitlines()
        blocks = markdown_blocks(lines) if document.endswith(".md") else manual_blocks(lines)
        name = os.path.basename(document)
        directory = tempfile.mkdtemp(prefix="doc-examples-")
        # mpirun's session directory, out of the examples' way.
        session = tempfile.mkdtemp(prefix="doc-examples-mpi-")
        environment["TMPDIR"] = session
        try:
            for block in blocks:
                examples = examples_of(block)
                if not examples:
                    continue
                words = needs(examples)
                missing = [program for program in ("mpirun", "recgen-mpi", "reccheck-mpi")
                           if program in words and shutil.which(program, path=environment["PATH"]) is None]
                if missing:
                    print("%s: skipped (no %s): $ %s" % (name, ", ".join(missing), examples[0][0]))
                    continue
                failures = run_block(examples, directory, environment)
                ran += len(examples)
                for failure in failures:
                    print("%s: %s\n" % (name, failure))
                failed += len(failures)
        finally:
            shutil.rmtree(directory, ignore_errors=True)
            shutil.rmtree(session, ignore_errors=True)
    print("%d passed, %d failed" % (ran - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
