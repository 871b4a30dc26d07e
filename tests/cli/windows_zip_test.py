#!/usr/bin/env python3
"""The zip that carries conferez-cli.exe and conferez.exe to the shops: what it holds, and that
its exes run.

    windows_zip_test.py ZIP   (Wine's variables in the environment, as scripts/test.sh sets them)
"""
import io
import os
import subprocess
import sys
import tarfile
import tempfile
import zipfile

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


with zipfile.ZipFile(sys.argv[1]) as z:
    names = set(z.namelist())
    for name in ["conferez-cli.exe", "conferez.exe", "LEIA-ME.txt", "fonte/conferez-fonte.tar.gz",
                 "fonte/COMMIT.txt", "licencas/conferez-MIT.txt",
                 "licencas/MariaDB-Connector-C-LGPL-2.1.txt",
                 "licencas/zlib.txt", "licencas/SQLite.txt", "licencas/libxlsxwriter.txt",
                 "licencas/CLI11.txt",
                 "licencas/nlohmann-json.txt", "licencas/MinGW-w64.txt",
                 "licencas/GCC-runtime.txt"]:
        check("conferez-cli/" + name in names, "the zip has no " + name)

    guide = z.read("conferez-cli/LEIA-ME.txt").decode("utf-8")
    check(guide.count("\n") == guide.count("\r\n"), "LEIA-ME.txt has lines without CRLF")
    for words in ["LGPL", "MIT", "%LOCALAPPDATA%\\conferez", "%APPDATA%\\conferez", "verify",
                  "correct", "report", "fonte", "conferez.exe", "--set-default-password",
                  "Filtrar", "Host Name"]:
        check(words in guide, "LEIA-ME.txt does not mention " + words)
    lgpl = z.read("conferez-cli/licencas/MariaDB-Connector-C-LGPL-2.1.txt").decode("utf-8")
    check("GNU LESSER GENERAL PUBLIC LICENSE" in lgpl and "Version 2.1" in lgpl,
          "the LGPL 2.1 text is not the licence")

    # The source that lets a user relink the exe: Connector/C and the script that builds it.
    source = tarfile.open(fileobj=io.BytesIO(z.read("conferez-cli/fonte/conferez-fonte.tar.gz")))
    inside = set(source.getnames())
    for name in ["conferez/scripts/build-windows.sh",
                 "conferez/third_party/mariadb-connector-c/COPYING.LIB",
                 "conferez/third_party/mariadb-connector-c/libmariadb/mariadb_lib.c",
                 "conferez/cmake/mingw-w64-x86_64.cmake", "conferez/src/cli/main.cpp"]:
        check(name in inside, "the source in the zip has no " + name)

    with tempfile.TemporaryDirectory() as folder:
        exe = z.extract("conferez-cli/conferez-cli.exe", folder)
        wine = os.environ.get("CONFEREZ_WINE", "/usr/lib/wine/wine64")
        run = subprocess.run([wine, exe, "--help"], capture_output=True, timeout=120)
        check(run.returncode == 0, "the zip's exe exits %d on --help" % run.returncode)
        check(run.stdout.startswith("Uso: conferez-cli COMANDO [OPÇÕES]\r\n".encode()),
              "the zip's exe prints %r" % run.stdout[:80])
        check(b"--socket" not in run.stdout, "the Windows build offers --socket")
        # The window: a program of the Windows subsystem that prints where its output goes.
        window = z.extract("conferez-cli/conferez.exe", folder)
        run = subprocess.run([wine, window, "--version"], capture_output=True, timeout=120)
        check(run.returncode == 0, "the zip's conferez.exe exits %d on --version" % run.returncode)
        check(run.stdout.startswith(b"conferez "),
              "the zip's conferez.exe prints %r" % run.stdout[:80])

for failure in failures:
    print("FAILED:", failure)
print("windows zip:", "%d problem(s)" % len(failures) if failures else "as it should be")
sys.exit(1 if failures else 0)
