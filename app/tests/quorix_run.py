"""Runs the real quorix binary headless in a folder that is also its user
folder (QUORIX_HOME), until its start-up has welcomed the user (the main loop
runs then); then sends SIGTERM. A run whose start-up fails ends by itself; a
hung one is killed after a minute."""
import os
import signal
import subprocess
import threading

WELCOME = "Welcome to Quorix"


def run_until_welcome(quorix, folder, arguments):
    """The exit code, the output lines and the error output."""
    proc = subprocess.Popen([quorix, "--headless"] + arguments, cwd=folder,
                            env=dict(os.environ, QUORIX_HOME=folder),
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    watchdog = threading.Timer(60, proc.kill)
    watchdog.start()
    lines = []
    while True:
        line = proc.stdout.readline().decode("utf-8", "replace")
        if not line:
            break
        lines.append(line.rstrip("\n"))
        if line.startswith(WELCOME):
            proc.send_signal(signal.SIGTERM)
    err = proc.stderr.read().decode("utf-8", "replace")
    proc.wait(timeout=60)
    watchdog.cancel()
    return proc.returncode, lines, err
