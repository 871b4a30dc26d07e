#!/usr/bin/env python3
"""The Debian package as a Linux back office gets it.

    deb_test.py BUILD_DIR VERSION WINDOW(0|1) SOURCE_DIR

CPack makes conferez_<VERSION>_amd64.deb from BUILD_DIR into a folder of this test's own; the test
reads its control fields and contents, has lintian check it, installs it with dpkg into a
throw-away root (nothing on the machine changes), runs the installed programs and reads their man
pages and guides from there, and removes it again with dpkg. The man pages are made of the
programs' help: each must hold what the installed program's --help says, so that a page cannot
fall behind its command.
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

BUILD, VERSION, WINDOW, SOURCE = sys.argv[1], sys.argv[2], sys.argv[3] == "1", sys.argv[4]
del sys.argv[1:5]

ICON_SIZES = [16, 24, 32, 48, 64, 128, 256]
# conferez-cli's commands, as its help lists them: each has a page of its own.
COMMANDS = ["verify", "correct", "report", "explain", "journal", "undo", "iat"]
GUIDES = sorted(name for name in os.listdir(os.path.join(SOURCE, "docs"))
                if name.endswith((".md", ".png")))
# The sections of every page, in Portuguese as the programs' help, and in this order.
SECTIONS = ["NOME", "SINOPSE", "DESCRIÇÃO", "OPÇÕES", "AMBIENTE", "ARQUIVOS", "EXEMPLOS",
            "VEJA TAMBÉM"]


def run(*command, **kwargs):
    result = subprocess.run(command, capture_output=True, text=True, **kwargs)
    if result.returncode != 0:
        raise AssertionError(f"{' '.join(command)} exited {result.returncode}:\n"
                             f"{result.stdout}{result.stderr}")
    return result.stdout


def expected_files():
    """Every file the package must hold, with its mode."""
    files = {
        "usr/bin/conferez-cli": 0o755,
        "usr/share/man/man1/conferez-cli.1.gz": 0o644,
        "usr/share/doc/conferez/README.md": 0o644,
        "usr/share/doc/conferez/copyright": 0o644,
        "usr/share/doc/conferez/changelog.gz": 0o644,
    }
    for command in COMMANDS:
        files[f"usr/share/man/man1/conferez-cli-{command}.1.gz"] = 0o644
    for guide in GUIDES:
        files[f"usr/share/doc/conferez/docs/{guide}"] = 0o644
    if WINDOW:
        files.update({
            "usr/bin/conferez": 0o755,
            "usr/share/man/man1/conferez.1.gz": 0o644,
            "usr/share/applications/conferez.desktop": 0o644,
            "usr/share/icons/hicolor/scalable/apps/conferez.svg": 0o644,
        })
        for size in ICON_SIZES:
            files[f"usr/share/icons/hicolor/{size}x{size}/apps/conferez.png"] = 0o644
    return files


def programs():
    return ["conferez-cli"] + (["conferez"] if WINDOW else [])


def pages():
    """Each man page: (its name, the program, the command or None)."""
    return ([(program, program, None) for program in programs()] +
            [(f"conferez-cli-{command}", "conferez-cli", command) for command in COMMANDS])


def section_names(page):
    """The section headings of a page as man prints it, in order."""
    return [line for line in page.splitlines()
            if line and not line[0].isspace() and line == line.upper() and "(" not in line]


def sections(page):
    """A page as man prints it: heading -> its text, every run of blanks made one space."""
    parts, heading, headings = {}, None, set(section_names(page))
    for line in page.splitlines():
        if line in headings:
            heading = line
            parts[heading] = ""
        elif heading:
            parts[heading] += " " + line
    return {name: " ".join(text.split()) for name, text in parts.items()}


class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="conferez-deb-test.")
        run("cpack", "-G", "DEB", "-B", cls.work, "--config",
            os.path.join(BUILD, "CPackConfig.cmake"))
        cls.deb = os.path.join(cls.work, f"conferez_{VERSION}_amd64.deb")
        if not os.path.isfile(cls.deb):
            raise AssertionError(f"cpack made no {cls.deb}: {os.listdir(cls.work)}")
        # A root of its own with an empty dpkg database: dpkg installs there and nowhere else.
        cls.root = os.path.join(cls.work, "root")
        admin = os.path.join(cls.root, "var/lib/dpkg")
        for folder in ("info", "updates", "triggers"):
            os.makedirs(os.path.join(admin, folder))
        for name in ("status", "available"):
            open(os.path.join(admin, name), "w").close()
        os.makedirs(os.path.join(cls.root, "var/log"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def dpkg(self, *args):
        # Its dependencies are on this machine (test_control_fields checks that they are), not in
        # the empty database of the throw-away root.
        return run("dpkg", f"--root={self.root}", "--force-depends", "--log=/dev/null", *args)

    def test_control_fields(self):
        fields = {}
        for line in run("dpkg-deb", "--field", self.deb).splitlines():
            if not line.startswith(" ") and ":" in line:
                key, value = line.split(":", 1)
                fields[key] = value.strip()
        for key, expected in [("Package", "conferez"), ("Version", VERSION),
                              ("Architecture", "amd64"), ("Section", "misc"),
                              ("Priority", "optional")]:
            with self.subTest(field=key):
                self.assertEqual(fields.get(key), expected)
        self.assertRegex(fields.get("Maintainer", ""), r"^[^<>]+ <[^<>@\s]+@[^<>@\s]+>$")
        self.assertTrue(fields.get("Description"))
        # Computed from the programs' own libraries, each with a least version.
        depends = [d.strip() for d in fields.get("Depends", "").split(",")]
        needed = ["libc6", "libstdc++6", "libmariadb3", "libsqlite3-0", "libxlsxwriter4"]
        if WINDOW:
            needed += ["libqt6widgets6", "libqt6gui6", "libqt6core6"]
        for library in needed:
            with self.subTest(depends=library):
                self.assertTrue(any(re.match(rf"^{re.escape(library)} \(>= [^)]+\)$", d)
                                    for d in depends), fields.get("Depends"))
        # This Debian machine, where it was built, has each at its least version.
        for dependency in depends:
            with self.subTest(installed=dependency):
                name, least = re.fullmatch(r"(\S+) \(>= ([^)]+)\)", dependency).groups()
                version = run("dpkg-query", "--show", "--showformat=${Version}\\n",
                              name).split()[0]
                run("dpkg", "--compare-versions", version, "ge", least)

    def test_contents(self):
        listed = {}
        for line in run("dpkg-deb", "--contents", self.deb).splitlines():
            mode, owner, _size, _date, _time, path = line.split(None, 5)
            listed[path.removeprefix("./").rstrip("/")] = (mode, owner)
        for path, (mode, owner) in listed.items():
            with self.subTest(path=path):
                self.assertEqual(owner, "root/root")
                self.assertTrue(path == "" or path == "usr" or path.startswith("usr/"))
                if mode.startswith("d"):
                    self.assertEqual(mode, "drwxr-xr-x")
        files = {p for p, (mode, _) in listed.items() if mode.startswith("-")}
        self.assertEqual(files, set(expected_files()))
        for path, mode in expected_files().items():
            with self.subTest(path=path):
                self.assertEqual(listed[path][0], "-" + "".join(
                    "rwx"[i % 3] if mode & (1 << (8 - i)) else "-" for i in range(9)))

    def lintian(self):
        """lintian's tags for the package, the informational ones too; run once."""
        if not hasattr(DebianPackage, "lintian_result"):
            DebianPackage.lintian_result = subprocess.run(
                ["lintian", "--fail-on", "error", "--display-info", "--allow-root", self.deb],
                capture_output=True, text=True)
        return DebianPackage.lintian_result

    def test_lintian_finds_no_error(self):
        result = self.lintian()
        errors = [line for line in result.stdout.splitlines() if line.startswith("E:")]
        self.assertEqual(errors, [], result.stdout + result.stderr)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_programs_are_built_with_debians_hardening_flags(self):
        # hardening-no-relro, -no-bindnow, -no-fortify-functions, -no-pie and the like: each a
        # flag of dpkg-buildflags the programs were built without.
        result = self.lintian()
        tags = [line for line in result.stdout.splitlines() if " hardening-" in line]
        self.assertEqual(tags, [], result.stdout + result.stderr)

    def test_installed_programs_man_pages_and_menu_entry(self):
        self.dpkg("--install", self.deb)
        try:
            status = run("dpkg-query", f"--admindir={self.root}/var/lib/dpkg", "--show",
                         "--showformat=${Status} ${Version}", "conferez")
            self.assertEqual(status, f"install ok installed {VERSION}")
            for path, mode in expected_files().items():
                with self.subTest(installed=path):
                    self.assertEqual(os.stat(os.path.join(self.root, path)).st_mode & 0o777, mode)

            environment = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80",
                               MANPATH=os.path.join(self.root, "usr/share/man"))
            for program in programs():
                with self.subTest(program=program):
                    binary = os.path.join(self.root, "usr/bin", program)
                    self.assertEqual(run(binary, "--version", env=environment),
                                     f"{program} {VERSION}\n")
            self.check_commands_have_pages(environment)
            for name, program, command in pages():
                with self.subTest(page=name):
                    self.check_man_page(name, program, command, environment)
            self.check_guide_named_by_message(environment)

            if WINDOW:
                self.check_menu_entry()
        finally:
            self.dpkg("--remove", "conferez")
        left = [os.path.join(folder, name) for folder, _, names in
                os.walk(os.path.join(self.root, "usr")) for name in names]
        self.assertEqual(left, [])

    def help_of(self, program, command, environment):
        binary = os.path.join(self.root, "usr/bin", program)
        return run(binary, *([command] if command else []), "--help", env=environment)

    def check_commands_have_pages(self, environment):
        # A command added to the program needs its page (packaging/CMakeLists.txt) and a line
        # in COMMANDS above.
        listed = re.findall(r"^  (\w+) .*\n {10,}\S", self.help_of("conferez-cli", None,
                                                                    environment), re.M)
        self.assertEqual(listed, COMMANDS)

    def check_man_page(self, name, program, command, environment):
        page_file = os.path.join(self.root, "usr/share/man/man1", name + ".1.gz")
        # The page as installed, through man -l, which reports what the formatter warns of.
        result = subprocess.run(["man", "--warnings", "--pager=cat", "-l", page_file],
                                env=dict(environment, MANWIDTH="200"), capture_output=True,
                                text=True)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        page = result.stdout
        expected = SECTIONS[:4] + (["CÓDIGO DE SAÍDA"] if program == "conferez-cli" else []) + \
            SECTIONS[4:]
        self.assertEqual(section_names(page), expected, page)
        text = sections(page)
        self.assertIn(VERSION, page.splitlines()[-1])
        self.assertTrue(text["NOME"].startswith(name + " - "), text["NOME"])

        # What the installed program's help says, the page says: its usage, each option, and
        # its exit statuses.
        help_text = self.help_of(program, command, environment)
        usage = help_text.splitlines()[0].removeprefix("Uso: ")
        self.assertEqual(text["SINOPSE"], " ".join(usage.split()))
        options = re.findall(r"^  (--[\w-]+)", help_text, re.M)
        self.assertTrue(options)
        for option in options:
            self.assertIn(option, text["OPÇÕES"])
        if program == "conferez-cli":
            statuses = re.search(r"^Código de saída:\n((?:  .*\n?)+)", help_text, re.M)
            self.assertEqual(text["CÓDIGO DE SAÍDA"], " ".join(statuses.group(1).split()))
        # The environment and the files of what the page's program does.
        if name != "conferez-cli-journal":
            self.assertIn("CONFEREZ_SETTINGS_DIR", text["AMBIENTE"])
        if command not in ("journal", "iat"):
            self.assertIn("CONFEREZ_PASSWORD", text["AMBIENTE"])
            self.assertIn("~/.my.cnf", text["ARQUIVOS"])
        if command in (None, "correct", "undo", "journal"):
            self.assertIn("journal.sqlite3", text["ARQUIVOS"])
        if name in ("conferez-cli", "conferez-cli-report"):
            self.assertIn("conferez-cli report --stores lojas.cnf --from ontem --to ontem",
                          text["EXEMPLOS"])
            self.assertIn("crontab", text["EXEMPLOS"])
        if command:
            # man conferez-cli verify finds the command's page too.
            self.assertEqual(run("man", "--pager=cat", program, command, env=environment),
                             run("man", "--pager=cat", name, env=environment))

    def check_guide_named_by_message(self, environment):
        # Every guide beside the README, whose links into docs/ they keep.
        readme = os.path.join(self.root, "usr/share/doc/conferez/README.md")
        with open(readme, encoding="utf-8") as file:
            for link in re.findall(r"\]\((docs/[^)#]+)", file.read()):
                with self.subTest(link=link):
                    self.assertTrue(os.path.isfile(os.path.join(os.path.dirname(readme), link)))
        # A scheduled run without a password is sent to the installed guide.
        settings = os.path.join(self.work, "settings")
        os.makedirs(settings, exist_ok=True)
        quiet = {k: v for k, v in environment.items() if k != "CONFEREZ_PASSWORD"}
        result = subprocess.run(
            [os.path.join(self.root, "usr/bin/conferez-cli"), "verify", "BE0001", "--date",
             "2017-01-13"], env=dict(quiet, CONFEREZ_SETTINGS_DIR=settings),
            stdin=subprocess.DEVNULL, capture_output=True, text=True)
        self.assertEqual(result.returncode, 2, result.stderr)
        guide = os.path.join(self.root, "usr/share/doc/conferez/docs/command-line.md")
        self.assertIn(f" {guide} explica", result.stderr)
        self.assertTrue(os.path.isfile(guide))

    def check_menu_entry(self):
        entry = {}
        with open(os.path.join(self.root, "usr/share/applications/conferez.desktop"),
                  encoding="utf-8") as desktop:
            for line in desktop:
                if "=" in line:
                    key, value = line.rstrip("\n").split("=", 1)
                    entry[key] = value
        self.assertEqual(entry["Type"], "Application")
        self.assertEqual(entry["Exec"], "conferez")
        self.assertEqual(entry["Terminal"], "false")
        self.assertTrue(os.path.isfile(os.path.join(self.root, "usr/bin", entry["Exec"])))
        # The icon it names, drawn at each size at that size.
        for size in ICON_SIZES:
            with self.subTest(icon=size):
                png = os.path.join(self.root, f"usr/share/icons/hicolor/{size}x{size}/apps",
                                   entry["Icon"] + ".png")
                with open(png, "rb") as image:
                    header = image.read(24)
                self.assertEqual(header[:8], b"\x89PNG\r\n\x1a\n")
                self.assertEqual(struct.unpack(">II", header[16:24]), (size, size))
        run("desktop-file-validate", os.path.join(self.root,
                                                  "usr/share/applications/conferez.desktop"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
