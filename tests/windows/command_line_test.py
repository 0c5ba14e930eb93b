#!/usr/bin/env python3
"""The Windows station from a command prompt and a script, under wine:

  command_line_test.py WINDOWS_BUILD

- --find's CSV redirected to a file by cmd holds CR LF line ends, never
  CR CR LF, from both programs;
- a batch file that runs "corvanta" gets the console program (corvanta.com),
  its output and its exit status (2 for a settings file with a fault);
- --help and --check-settings describe Windows (its paths, COM ports, keys),
  with the files named by their Windows paths; the example Corvanta.ini the
  package ships is taken as it is;
- a station that cannot open COM1 says to set Ports/Com1 in the user's
  settings file, by its Windows path, and that file's folder is there.
Fails on the first wrong result.
"""
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time

WINDOWS_BUILD = os.path.abspath(sys.argv[1])
BIN = os.path.join(WINDOWS_BUILD, "bin")
REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)


def wine_env():
    qt = os.environ["CORVANTA_QT_MINGW"]
    mosquitto = ""
    with open(os.path.join(WINDOWS_BUILD, "CMakeCache.txt")) as f:
        for line in f:
            if line.startswith("CORVANTA_WIN_MOSQUITTO:"):
                mosquitto = os.path.join(line.split("=", 1)[1].strip(), "bin")
    env = dict(os.environ)
    env.update(WINEPREFIX=os.path.join(WINDOWS_BUILD, "wineprefix"), WINEDEBUG="-all",
               QT_PLUGIN_PATH=os.path.join(qt, "plugins"),
               WINEPATH=";".join([os.path.join(qt, "bin"), "/usr/lib/gcc/x86_64-w64-mingw32/12-posix",
                                  "/usr/x86_64-w64-mingw32/lib", mosquitto]))
    return env


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def run(*args, timeout=300):
    """stdout and stderr as bytes, and the exit status."""
    done = subprocess.run(["wine", *args], env=wine_env(), capture_output=True, timeout=timeout)
    return done.stdout, done.stderr, done.returncode


def write_crlf(path, text):
    with open(path, "w", newline="") as f:
        f.write(text.replace("\n", "\r\n"))


def find_redirected(folder):
    """--find's rows through cmd's own redirection, as a script would take them."""
    logs = os.path.join(folder, "logs")
    os.makedirs(os.path.join(logs, "12-14-2026"))
    with open(os.path.join(logs, "12-14-2026", "Address05.txt"), "wb") as f:
        f.write(b"08:00:01 FIRE ZONE 1\r\n08:00:02 FIRE ZONE 2\r\n08:00:03 TROUBLE\r\n")
    settings = os.path.join(folder, "find.ini")
    write_crlf(settings, "[Logs]\nFolder=%s\n" % windows_path(logs))
    for program in ("corvanta.com", "corvanta.exe"):
        out = os.path.join(folder, program + ".csv")
        script = os.path.join(folder, program + ".bat")
        write_crlf(script, '@echo off\n"%s" --find ZONE --lines --from 2026-12-14 --to 2026-12-14 --settings "%s" > "%s"\n'
                   % (windows_path(os.path.join(BIN, program)), windows_path(settings), windows_path(out)))
        run("cmd", "/c", windows_path(script))
        data = open(out, "rb").read() if os.path.exists(out) else b""
        records = data.split(b"\r\n")
        check(b"\r\r" not in data and data.endswith(b"\r\n") and len(records) == 4
              and records[0].startswith(b"day,time,unit") and b"FIRE ZONE 2" in records[2],
              "%s --find > file: a header and two records, each ending CR LF: %r" % (program, data[:200]))


def batch_status(folder):
    """A batch file typing "corvanta": the console program, its output, its status."""
    bad = os.path.join(folder, "bad.ini")
    write_crlf(bad, "[Station]\nRange=48\n")
    script = os.path.join(folder, "check.bat")
    write_crlf(script, '@echo off\n"%s" --check-settings "%s"\necho status=%%ERRORLEVEL%%\n'
               % (windows_path(os.path.join(BIN, "corvanta")), windows_path(bad)))
    out, err, _ = run("cmd", "/c", windows_path(script))
    text, errors = out.decode("utf-8", "replace"), err.decode("utf-8", "replace")
    check("status=2" in text and "; " + windows_path(bad) + "\r\n" in text
          and "Range= ; line 2: the default, 32\r\n" in text,
          "a batch file running corvanta --check-settings waits, shows what is in force and gets status 2:\n%s"
          % text[-600:])
    check(windows_path(bad) + ":2:" in errors, "the fault names the file by its Windows path: %s" % errors.strip())


def describes_windows(folder):
    help_text = run(os.path.join(BIN, "corvanta.com"), "--help")[0].decode("utf-8", "replace")
    empty = os.path.join(folder, "empty.ini")
    write_crlf(empty, "[Station]\nPort=2\n")
    checked, _, status = run(os.path.join(BIN, "corvanta.com"), "--check-settings", empty)
    checked = checked.decode("utf-8", "replace")
    check(status == 0, "--check-settings on a sound file: status 0 (%d)" % status)
    # The commented example the package ships, with its CR LF line ends.
    example = os.path.join(folder, "Corvanta.ini")
    with open(os.path.join(REPO, "packaging", "windows", "Corvanta.ini")) as f:
        write_crlf(example, f.read())
    _, example_errors, example_status = run(os.path.join(BIN, "corvanta.com"), "--check-settings", example)
    check(example_status == 0 and not example_errors,
          "the example Corvanta.ini is taken as it is (%d): %s" % (example_status, example_errors.decode()))
    for text, wanted, absent in (
            (help_text, r"Settings: %APPDATA%\Corvanta\Corvanta.ini", "$XDG_CONFIG_HOME"),
            (help_text, "([Ports] Com1=COM3, default", "/dev/tty"),
            (help_text, r"default C:\Logfiles", "~/Logfiles"),
            (help_text, "Ctrl+C, Ctrl+Break or closing its console", "SIGHUP"),
            (help_text, "See README.txt beside the program.", "corvanta(1)"),
            (help_text, "run corvanta.com", "SIGTERM"),
            (checked, "; " + windows_path(empty) + "\r\n", "; Z:/"),
            (checked, "; [Ports] Com1..Com16: COM<N> for every one\r\n", "/dev/ttyS"),
            (checked, "Folder=C:\\Logfiles ; the default\r\n", "~/Logfiles"),
            (checked, "Port=2 ; line 2\r\n", "\r\r")):
        check(wanted in text and absent not in text, "%r, never %r" % (wanted, absent))


def com1_message(folder):
    """The default settings name COM1; mapped to nothing, its message names the
    user's file, whose folder is made so that the file can be put there."""
    env = wine_env()
    quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    subprocess.run(["wine", "reg", "add", r"HKLM\Software\Wine\Ports", "/v", "COM1", "/t", "REG_SZ", "/d",
                    os.path.join(folder, "no-such-port"), "/f"], check=True, **quiet)
    subprocess.run(["wineserver", "-k"], **quiet)
    subprocess.run(["wineserver", "-w"], **quiet)
    profile = glob.glob(os.path.join(env["WINEPREFIX"], "drive_c", "users", "*", "AppData", "Roaming"))
    profile = [p for p in profile if "/Public/" not in p]
    store = os.path.join(profile[0], "Corvanta") if profile else ""
    if store:
        shutil.rmtree(store, ignore_errors=True)
    errors_path = os.path.join(folder, "headless.err")
    with open(errors_path, "wb") as errors:
        process = subprocess.Popen(["wine", os.path.join(BIN, "corvanta.com"), "--headless"], env=env,
                                   stdout=subprocess.DEVNULL, stderr=errors)
        deadline = time.monotonic() + 120
        said = ""
        while time.monotonic() < deadline and "Ports/Com1" not in said:
            time.sleep(0.2)
            said = open(errors_path, "rb").read().decode("utf-8", "replace")
        process.kill()
        process.wait()
    check(r"set Ports/Com1 in C:\users" in said and said.count(r"\Corvanta\Corvanta.ini") >= 1,
          "the COM1 message names the settings file by its Windows path: %s" % said.strip()[:400])
    check(bool(store) and os.path.isdir(store), "the folder it names is there: %s" % store)


def main():
    folder = tempfile.mkdtemp(prefix="corvanta-wine-cli-")
    try:
        find_redirected(folder)
        batch_status(folder)
        describes_windows(folder)
        com1_message(folder)
    finally:
        subprocess.run(["wineserver", "-k"], env=wine_env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.rmtree(folder, ignore_errors=True)
    if failures:
        print("%d failed" % len(failures))
        sys.exit(1)


if __name__ == "__main__":
    main()
