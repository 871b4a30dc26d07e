#!/usr/bin/env python3
"""Runs the console examples of the pages given and compares what they print with what the pages
show; with "write", puts what they print into the pages. Run by scripts/docs-examples.sh, which
starts the server and names it in the environment (CONFEREZ_DOCS_SERVER, CONFEREZ_DOCS_WORK,
CONFEREZ_DOCS_CLI_DIR).
    docs-examples.py check|write PAGE...
"""
import difflib, os, pwd, re, subprocess, sys

mode, pages = sys.argv[1], sys.argv[2:]
server = os.environ["CONFEREZ_DOCS_SERVER"]
work = os.environ["CONFEREZ_DOCS_WORK"]
socket = server + "/mysqld.sock"
FENCE = re.compile(r"^```console\n(.*?)^```\n", re.S | re.M)
MARK = "\x1e example %d \x1e\n"
TIME = re.compile(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ|\d\d/\d\d/\d{4} \d\d:\d\d:\d\d")

def fresh_page_folder():
    mariadb = ["mariadb", "--no-defaults", "--socket=" + socket, "-uroot"]
    subprocess.run(mariadb + ["-e", "DROP DATABASE IF EXISTS quorel_s; "
                              "CREATE DATABASE quorel_s CHARACTER SET utf8mb4"], check=True)
    with open("demo/demo.sql", "rb") as demo:
        subprocess.run(mariadb + ["quorel_s"], stdin=demo, check=True)
    folder = subprocess.run(["mktemp", "-d", work + "/page.XXXXXX"], check=True,
                            capture_output=True, text=True).stdout.strip()
    for sub in ("data", "settings", "cwd"):
        os.makedirs(folder + "/" + sub)
    open(folder + "/client.cnf", "w").close()
    return folder

def run_page(commands):
    folder = fresh_page_folder()
    env = dict(os.environ)
    env.update({
        "PATH": os.environ["CONFEREZ_DOCS_CLI_DIR"] + ":" + os.environ["PATH"],
        "MYSQL_UNIX_PORT": socket,
        "CONFEREZ_OPTION_FILE": folder + "/client.cnf",
        "CONFEREZ_SETTINGS_DIR": folder + "/settings",
        "XDG_DATA_HOME": folder + "/data",
        "HOME": folder,
        "CONFEREZ_PASSWORD": "",
        "LC_ALL": "C.UTF-8",
    })
    # One shell for the page: "$?" in a command is the status of the command before it.
    script = "exec 2>&1\nstatus=0\n"
    for k, command in enumerate(commands):
        script += "printf '%s'\n(exit $status)\n%s\nstatus=$?\n" % (
            (MARK % k).replace("\n", "\\n"), command)
    done = subprocess.run(["bash", "-c", script], cwd=folder + "/cwd", env=env,
                          capture_output=True, text=True)
    text = done.stdout + done.stderr
    outputs = re.split("\x1e example \\d+ \x1e\n", text)[1:]
    if len(outputs) != len(commands):
        sys.exit("the examples stopped early:\n" + text)
    # The journal names the operating-system user and the socket it went through: the pages
    # show root, and the demo's socket in the repository's folder.
    user = pwd.getpwuid(os.geteuid()).pw_name
    return [o.replace(folder + "/data", "~/.local/share")
             .replace(socket, "~/conferez/.demo/server/mysqld.sock")
             .replace(", usuário " + user + "\n", ", usuário root\n") for o in outputs]

def blocks(text):
    for match in FENCE.finditer(text):
        commands, expected = [], []
        for line in match.group(1).splitlines(keepends=True):
            if line.startswith("$ "):
                commands.append(line[2:].rstrip("\n"))
                expected.append("")
            elif commands:
                expected[-1] += line
        yield match, commands, expected

failed = False
for page in pages:
    text = open(page, encoding="utf-8").read()
    found = list(blocks(text))
    commands = [c for _, cs, _ in found for c in cs]
    if not commands:
        continue
    outputs = iter(run_page(commands))
    rewritten, at = "", 0
    for match, cs, expected in found:
        body = ""
        for command, shown in zip(cs, expected):
            printed = next(outputs)
            body += "$ " + command + "\n" + printed
            if TIME.sub("<time>", printed) != TIME.sub("<time>", shown):
                if mode == "check":
                    failed = True
                    print("%s: `%s` no longer prints what the page shows:" % (page, command))
                    sys.stdout.writelines(difflib.unified_diff(
                        shown.splitlines(True), printed.splitlines(True), "page", "printed"))
        rewritten += text[at:match.start(1)] + body
        at = match.end(1)
    rewritten += text[at:]
    if mode == "write" and rewritten != text:
        open(page, "w", encoding="utf-8").write(rewritten)
        print("written: " + page)
if failed:
    print("Run scripts/docs-examples.sh --write to put the new outputs in the pages.")
    sys.exit(1)
