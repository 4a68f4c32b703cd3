"""The controlling side of the batch link, written from the link's rules
alone: blocks are written into "K5Batch.In" ("-" and the 8-digit number
first, the lines, the file cut after them, "+" over the minus last) and the
answer is read from "K5Batch.Out" once its signature line shows "+" and the
same number."""
import os
import subprocess
import time


# A controller makes its file the ordinary way, as Python's open(), MATLAB or
# Igor do: readable by others (the folder keeps them out).
ORDINARY_MODE = 0o644


class Controller:
    def __init__(self, folder, poll=0.02, encoding="mac_roman"):
        self.poll = poll
        self.encoding = encoding
        self.in_file = os.path.join(folder, "K5Batch.In")
        self.out_file = os.path.join(folder, "K5Batch.Out")

    def write_raw(self, data):
        fd = os.open(self.in_file, os.O_RDWR | os.O_CREAT | os.O_NOFOLLOW, ORDINARY_MODE)
        os.fchmod(fd, ORDINARY_MODE)  # whatever the umask
        with os.fdopen(fd, "r+b") as f:
            f.seek(0)
            f.write(data)
            f.truncate()
            f.flush()

    def send(self, number, lines):
        """Writes the block as the rules say: "-" first, the lines, the file
        cut after them, and the "+" over the minus last."""
        signature = b"%08d" % number
        fd = os.open(self.in_file, os.O_RDWR | os.O_CREAT | os.O_NOFOLLOW, ORDINARY_MODE)
        os.fchmod(fd, ORDINARY_MODE)  # whatever the umask
        with os.fdopen(fd, "r+b") as f:
            f.seek(0)
            f.write(b"-" + signature + b"\n")
            f.flush()
            for line in lines:
                f.write(line.encode(self.encoding) + b"\n")
            f.truncate()
            f.seek(0)
            f.write(b"-" + signature + b"\n")
            f.seek(0)
            f.write(b"+")
            f.flush()

    def read_block(self):
        try:
            with open(self.out_file, "rb") as f:
                data = f.read()
        except FileNotFoundError:
            return None, []
        lines = data.replace(b"\r\n", b"\n").replace(b"\r", b"\n").split(b"\n")
        head = lines[0].decode("utf-8")
        if not head.startswith("+"):
            return None, []
        body = []
        for line in lines[1:]:
            if not line or line.startswith(b"\0"):
                break
            body.append(line.decode("utf-8"))
        try:
            return int(head[1:9]), body
        except ValueError:
            return None, []

    def wait_answer(self, number, timeout=15.0):
        end = time.time() + timeout
        while time.time() < end:
            got, body = self.read_block()
            if got == number:
                return body
            time.sleep(self.poll)
        return None

    def ask(self, number, lines, timeout=15.0):
        self.send(number, lines)
        return self.wait_answer(number, timeout)


KINDS = {"--patch-clamp": "0", "--potentiostat": "2"}


def start_program(quorix, configure, home, extra=(), display=None, kind="--potentiostat", encoding="mac_roman"):
    """A private user folder with a batch folder inside, the configuration
    with the link on, and the program started on it as that kind, headless or
    in its window on the X display named (":N"); the controller writes its
    lines in the encoding given. Returns the controller, the process and the
    configuration's path."""
    os.chmod(home, 0o700)
    folder = os.path.join(home, "batch")
    os.makedirs(folder, 0o700, exist_ok=True)
    settings = os.path.join(home, "batch.set")
    env = dict(os.environ, QUORIX_HOME=home)
    if display:
        env["DISPLAY"] = display
    done = subprocess.run([configure, settings, KINDS[kind], "3", folder + "/"], cwd=home, env=env, capture_output=True,
                          timeout=60)
    if done.returncode != 0:
        raise RuntimeError("configuration not written: %s" % done.stderr)
    controller = Controller(folder, encoding=encoding)
    # The receiver reads an in-file that exists: an empty one is no block.
    controller.write_raw(b"")
    for hook in extra:
        hook(controller)
    log = open(os.path.join(home, "quorix.out"), "w+")
    command = [quorix] if display else [quorix, "--headless"]
    proc = subprocess.Popen(command + ["--sim", kind, settings], cwd=home, env=env,
                            stdout=log, stderr=subprocess.STDOUT)
    proc.log = log
    return controller, proc, settings
