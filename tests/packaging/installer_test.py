#!/usr/bin/env python3
"""The Windows installer as a shop's IT uses it, under Wine, in a fresh prefix of its own.

    installer_test.py INSTALLER ZIP VERSION WINE_SERVER_SCRIPT

Silent install (/S): the files as the zip has them, the Start-menu shortcut, the "Programs and
Features" entry, the PATH untouched; the installed conferez-cli.exe runs; the user then has a
journal and a setting. Silent uninstall: everything installed goes, the journal and the setting
stay. Once more with /PATH: the folder is on the machine's PATH, and after the uninstall the PATH
is again what it was. Into a folder of the person's choosing (/D=): the folder, made beforehand
open to everyone, is given Program Files' access list before the files go in, and the installed
program warns once the folder is opened again; a folder that holds another's files is refused
and left as it was. The prefix has its own Wine server, held for the whole test
(WINE_SERVER_SCRIPT start/stop); the Wine loader is $CONFEREZ_WINE.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

INSTALLER, ZIP, VERSION, WINE_SERVER = sys.argv[1:5]
del sys.argv[1:5]
WINE = os.environ["CONFEREZ_WINE"]
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\conferez"
ENVIRONMENT_KEY = r"HKLM\System\CurrentControlSet\Control\Session Manager\Environment"
INSTALL_DIR = r"C:\Program Files\conferez"


def zip_files():
    """The zip's files under its conferez-cli/ folder: path (with /) -> content."""
    with zipfile.ZipFile(ZIP) as archive:
        return {info.filename.removeprefix("conferez-cli/"): archive.read(info)
                for info in archive.infolist() if not info.is_dir()}


class Installer(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.prefix = tempfile.mkdtemp(prefix="conferez-installer-test.")
        # The Windows programs see nothing of the test run's own settings: the journal and the
        # settings go where a user's go.
        cls.environment = {k: v for k, v in os.environ.items() if not k.startswith("CONFEREZ_")}
        cls.environment.update(WINEPREFIX=cls.prefix, WINEDEBUG="-all",
                               WINEDLLOVERRIDES="mscoree=;mshtml=", CONFEREZ_WINE=WINE)
        cls.server_started = False
        try:
            cls.wine_server("start")
            cls.server_started = True
        except BaseException:
            shutil.rmtree(cls.prefix)
            raise

    @classmethod
    def tearDownClass(cls):
        try:
            if cls.server_started:
                cls.wine_server("stop")
        finally:
            shutil.rmtree(cls.prefix)

    @classmethod
    def wine_server(cls, command):
        subprocess.run([WINE_SERVER, command], env=cls.environment, check=True,
                       stdout=subprocess.DEVNULL)

    def wine(self, *args):
        result = subprocess.run([WINE, *args], env=self.environment, capture_output=True)
        self.assertEqual(result.returncode, 0, f"{args}: {result.stdout!r} {result.stderr!r}")
        return result.stdout.decode("utf-8", "replace")

    def unix(self, windows_path):
        drive, rest = windows_path.split(":", 1)
        assert drive.upper() == "C"
        return os.path.join(self.prefix, "drive_c", *rest.strip("\\").split("\\"))

    def registry(self, key):
        """The values of a key as name -> text, or None without the key."""
        result = subprocess.run([WINE, "reg", "query", key], env=self.environment,
                                capture_output=True)
        if result.returncode != 0:
            return None
        values = {}
        for line in result.stdout.decode("utf-8", "replace").splitlines():
            parts = line.strip().split(None, 2)
            if len(parts) >= 2 and parts[1].startswith("REG_"):
                values[parts[0]] = parts[2] if len(parts) == 3 else ""
        return values

    def machine_path(self):
        # Value names are case-insensitive: Wine's prefix calls it PATH.
        values = {name.lower(): value for name, value in self.registry(ENVIRONMENT_KEY).items()}
        return values["path"]

    def installed_files(self):
        root = self.unix(INSTALL_DIR)
        if not os.path.isdir(root):
            return None
        return {os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")
                for folder, _, names in os.walk(root) for name in names}

    def menu_folder(self):
        return self.unix(r"C:\ProgramData\Microsoft\Windows\Start Menu\Programs\conferez")

    def menu_links(self):
        menu = self.menu_folder()
        return sorted(os.listdir(menu)) if os.path.isdir(menu) else None

    def user_folder(self, known_folder):
        """%APPDATA% or %LOCALAPPDATA% of the prefix's user, as a Unix path: read from the
        prefix's own layout (C:\\users\\NAME\\AppData\\...), with no Wine process to ask. Asking
        `cmd /c echo` once failed under a loaded CI run (exit 1, no output) where nothing else
        did, and each process started is one more that can."""
        users = os.path.join(self.prefix, "drive_c", "users")
        names = [name for name in os.listdir(users) if name != "Public"]
        self.assertEqual(len(names), 1, names)
        leaf = {"APPDATA": "Roaming", "LOCALAPPDATA": "Local"}[known_folder]
        return os.path.join(users, names[0], "AppData", leaf)

    def install_and_uninstall(self, options, path_added):
        path_before = self.machine_path()
        self.wine(INSTALLER, "/S", *options)

        # The zip's files, the window when built, and the uninstaller; nothing else.
        expected = zip_files()
        files = self.installed_files()
        window = "conferez.exe" in files
        self.assertEqual(files, set(expected) | {"uninstall.exe"} | ({"conferez.exe"} if window
                                                                      else set()))
        for name, content in expected.items():
            if name in ("conferez-cli.exe", "conferez.exe"):
                continue  # the same build, stripped once more by the installer's packer
            with self.subTest(file=name):
                with open(os.path.join(self.unix(INSTALL_DIR), name), "rb") as installed:
                    self.assertEqual(installed.read(), content)

        # The Start menu: the window when built, else a command prompt there; and the guide.
        links = self.menu_links()
        first = "Verificação de Movimentação ECF.lnk" if window else \
            "conferez-cli (Prompt de Comando).lnk"
        self.assertEqual(links, sorted([first, "Leia-me.lnk"]))
        for link, target in [(first, "conferez.exe" if window else "cmd.exe"),
                             ("Leia-me.lnk", "LEIA-ME.txt")]:
            with self.subTest(link=link):
                with open(os.path.join(self.menu_folder(), link), "rb") as file:
                    content = file.read()
                self.assertTrue(any(target.encode(encoding) in content
                                    for encoding in ("utf-16-le", "latin-1")), content)

        entry = self.registry(UNINSTALL_KEY)
        self.assertIsNotNone(entry)
        for name, value in [("DisplayName", f"conferez {VERSION}"), ("DisplayVersion", VERSION),
                            ("Publisher", "conferez"), ("InstallLocation", INSTALL_DIR),
                            ("UninstallString", f'"{INSTALL_DIR}\\uninstall.exe"'),
                            ("QuietUninstallString", f'"{INSTALL_DIR}\\uninstall.exe" /S')]:
            with self.subTest(value=name):
                self.assertEqual(entry.get(name), value)

        # The PATH: the folder at its end when asked for and possible, else untouched.
        self.assertEqual(self.machine_path(),
                         f"{path_before};{INSTALL_DIR}" if path_added else path_before)

        # The installed program runs, and its use leaves the user a journal; and a setting.
        cli = INSTALL_DIR + r"\conferez-cli.exe"
        self.assertEqual(self.wine(cli, "--version").replace("\r\n", "\n"),
                         f"conferez-cli {VERSION}\n")
        self.wine(cli, "journal")
        journal = os.path.join(self.user_folder("LOCALAPPDATA"), "conferez", "journal.sqlite3")
        self.assertTrue(os.path.isfile(journal), journal)
        setting = os.path.join(self.user_folder("APPDATA"), "conferez", "default-password")
        os.makedirs(os.path.dirname(setting), exist_ok=True)
        with open(setting, "w") as file:
            file.write("segredo\n")
        with open(journal, "rb") as file:
            journal_content = file.read()

        # In place (_?=) the uninstaller runs to its end before returning; without it, it copies
        # itself away and returns at once, and the copy works on its own time.
        self.wine(INSTALL_DIR + r"\uninstall.exe", "/S", f"_?={INSTALL_DIR}")
        # Nothing of the installation is left, the folder included. (Wine lets the running
        # uninstaller delete itself; Windows keeps that one file when it runs in place.)
        self.assertIsNone(self.installed_files())
        self.assertIsNone(self.menu_links())
        self.assertIsNone(self.registry(UNINSTALL_KEY))
        self.assertEqual(self.machine_path(), path_before)
        with open(journal, "rb") as file:
            self.assertEqual(file.read(), journal_content)
        with open(setting) as file:
            self.assertEqual(file.read(), "segredo\n")

    def test_silent_install_and_uninstall(self):
        # A PATH longer than the installer can read whole: written back, it would be cut short.
        long_path = self.machine_path() + "".join(f";C:\\Ferramentas\\pasta{i:03}"
                                                  for i in range(60))
        for options, path, path_added in [([], None, False), (["/PATH"], None, True),
                                          (["/PATH"], long_path, False)]:
            with self.subTest(options=options, long_path=path is not None):
                if path is not None:
                    self.wine("reg", "add", ENVIRONMENT_KEY, "/v", "PATH", "/t", "REG_EXPAND_SZ",
                              "/d", path, "/f")
                    self.assertEqual(self.machine_path(), path)
                self.install_and_uninstall(options, path_added)

    def run_cli(self, folder, *args):
        return subprocess.run([WINE, folder + r"\conferez-cli.exe", *args], env=self.environment,
                              capture_output=True)

    def test_install_into_a_chosen_folder(self):
        chosen = r"C:\conferez-escolhida"
        folder = self.unix(chosen)
        # Made under C:\ by another user: open to everyone. Wine keeps a Unix mode for an access
        # list, so "open to everyone" is world-writable, and what the installer's access list
        # can be seen to do under Wine is take that away (Windows keeps the list itself).
        os.makedirs(folder)
        os.chmod(folder, 0o777)
        self.wine(INSTALLER, "/S", f"/D={chosen}")
        self.assertEqual(os.stat(folder).st_mode & 0o002, 0, oct(os.stat(folder).st_mode))
        self.assertIn("conferez-cli.exe", os.listdir(folder))
        result = self.run_cli(chosen, "--version")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertNotIn(b"pasta do programa", result.stderr)

        # Opened to everyone again: both programs say so at start.
        os.chmod(folder, 0o777)
        result = self.run_cli(chosen, "--version")
        self.assertEqual(result.returncode, 0, result.stderr)
        warning = result.stderr.decode("utf-8", "replace")
        self.assertIn("outros usuários deste computador podem alterar a pasta do programa, "
                      + chosen, warning)
        self.assertIn("instalador", warning)
        os.chmod(folder, 0o755)
        self.wine(chosen + r"\uninstall.exe", "/S", f"_?={chosen}")
        self.assertFalse(os.path.exists(os.path.join(folder, "conferez-cli.exe")))

        # A folder that holds another's files: nothing installed, nothing changed.
        other = r"C:\dados-da-loja"
        os.makedirs(self.unix(other))
        with open(os.path.join(self.unix(other), "planilha.txt"), "w") as file:
            file.write("dados")
        os.chmod(self.unix(other), 0o777)
        result = subprocess.run([WINE, INSTALLER, "/S", f"/D={other}"], env=self.environment,
                                capture_output=True)
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertEqual(os.listdir(self.unix(other)), ["planilha.txt"])
        self.assertEqual(os.stat(self.unix(other)).st_mode & 0o777, 0o777)
        self.assertIsNone(self.registry(UNINSTALL_KEY))


if __name__ == "__main__":
    unittest.main(verbosity=2)
