"""What the print server's benchmark scripts share: a settings file made
byte by byte, a cupsd of their own (tests/cups), and the program as a child
process."""
import os, signal, subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
CUPS = os.path.join(HERE, "..", "..", "tests", "cups")


def settings(folder, printer, kind="2"):
    """The 1050-byte settings record naming the job folder, the printer and its type."""
    rec = bytearray(1050)
    rec[0:4] = bytes([0x05, 0x4A, 0x3E, 0x5F])
    for off, text in ((259, folder), (540, printer), (795, kind)):
        rec[off:off + len(text)] = text.encode()
    return bytes(rec)


def cupsd(action, folder, restart=False, conf=""):
    """Starts or stops the cupsd in folder (restart keeps its queues and spool)."""
    env = dict(os.environ, RV_CUPSD_RESTART="1" if restart else "", RV_CUPSD_CONF=conf)
    subprocess.run([os.path.join(CUPS, "cupsd-%s.sh" % action), folder], env=env, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


class Server:
    """The program, offscreen, in a work directory, against a cupsd socket."""

    def __init__(self, program, work, socket, tmp=None):
        self.program, self.work, self.socket, self.tmp, self.proc = program, work, socket, tmp, None

    def start(self):
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", CUPS_SERVER=self.socket)
        if self.tmp:
            env["TMPDIR"] = self.tmp
        self.proc = subprocess.Popen([self.program], cwd=self.work, env=env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def kill(self):
        self.proc.send_signal(signal.SIGKILL)
        self.proc.wait()

    def stop(self):
        self.proc.send_signal(signal.SIGTERM)
        self.proc.wait(timeout=30)
