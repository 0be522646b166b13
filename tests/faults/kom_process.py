"""What the fault tests share: running the kom program under a file-size
limit, with a timeout or killed part-way; catching it at a point of its
work; snapshots of folder trees; the temporary files an operation may
leave; archives built byte by byte."""

import ctypes
import hashlib
import os
import re
import resource
import select
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

KOM = None

# ".NAME.Kom.xxxxxxxxxx.tmp", ".kom-pack.xxxxxxxxxx.tmp", ".kom-unpack.xxxxxxxxxx.tmp"
TEMP_NAME = re.compile(r"^\..+\.[a-z0-9]{10}\.tmp$")

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../..", "tools"))
from kom_layout import header  # noqa: E402


# ctest's SKIP_RETURN_CODE: a run whose every test skipped shows as skipped.
SKIPPED = 77


def main():
    global KOM
    KOM = os.path.abspath(sys.argv.pop(1))
    result = unittest.main(verbosity=2, exit=False).result
    if not result.wasSuccessful():
        sys.exit(1)
    sys.exit(SKIPPED if result.testsRun > 0 and len(result.skipped) == result.testsRun else 0)


# Popen's arguments that run a child without root's rights when the tests
# run as root (nobody's user and group): what root could read whatever its
# mode is then refused as it is to a user.
NOBODY = 65534
UNPRIVILEGED = dict(user=NOBODY, group=NOBODY, extra_groups=[]) if os.geteuid() == 0 else {}


def open_to_unprivileged(*folders):
    """Lets an unprivileged child read and write in each folder."""
    if UNPRIVILEGED:
        for folder in folders:
            os.chmod(folder, 0o777)


def give_to_unprivileged(*paths):
    """Makes each file the unprivileged child's own: an archive it may write
    (one of root's, 0644, is read-only to it and never replaced)."""
    if UNPRIVILEGED:
        for path in paths:
            os.chown(path, UNPRIVILEGED["user"], UNPRIVILEGED["group"])


def child_setup(file_limit=None, ignore_xfsz=True):
    def setup():
        if file_limit is not None:
            resource.setrlimit(resource.RLIMIT_FSIZE, (file_limit, file_limit))
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN if ignore_xfsz else signal.SIG_DFL)
    return setup


def kom(*args, file_limit=None, ignore_xfsz=True, timeout=300, cwd=None, **popen):
    return subprocess.run([KOM, *args], cwd=cwd, capture_output=True, timeout=timeout,
                          preexec_fn=child_setup(file_limit, ignore_xfsz), **popen)


def start_kom(*args, **popen):
    popen.setdefault("stderr", subprocess.PIPE)
    return subprocess.Popen([KOM, *args], stdout=subprocess.PIPE, **popen)


def writing_archive(archive):
    """A condition for hold_when: a writer of archive has a temporary file
    beside it and has not yet put its new archive in its place. A writer's
    first temporary file (the streams it compressed) stays until it ends,
    after the commit; the archive's own file is then another one."""
    folder, name = os.path.split(archive)
    assembling = re.compile(r"^\.%s\.[a-z0-9]{10}\.tmp$" % re.escape(name))
    before = os.stat(archive).st_ino

    def writing():
        if not any(assembling.match(entry) for entry in os.listdir(folder or ".")):
            return False
        try:
            return os.stat(archive).st_ino == before
        except FileNotFoundError:
            return False
    return writing


class ReadGate:
    """Every read of the given files waits at the kernel (fanotify) until
    the test lets it go on: a program that reads them can be held there,
    whatever the machine's load, at a moment it cannot pass unseen, which a
    look from outside between two of its steps may miss. Made before the
    program starts; skips the test where the kernel offers no such gate."""

    _CLASS_CONTENT, _CLOEXEC, _MARK_ADD, _ACCESS_PERM, _ALLOW = 0x04, 0x01, 0x01, 0x00020000, 0x01
    _EVENT = struct.Struct("=IBBHQii")   # fanotify_event_metadata
    _RESPONSE = struct.Struct("=iI")     # fanotify_response

    def __init__(self, test, *paths):
        libc = ctypes.CDLL(None, use_errno=True)
        libc.fanotify_mark.argtypes = [ctypes.c_int, ctypes.c_uint, ctypes.c_uint64, ctypes.c_int, ctypes.c_char_p]
        self.fd = libc.fanotify_init(self._CLASS_CONTENT | self._CLOEXEC, os.O_RDONLY)
        if self.fd < 0:
            test.skipTest("fanotify is not available here: %s" % os.strerror(ctypes.get_errno()))
        for path in paths:
            if libc.fanotify_mark(self.fd, self._MARK_ADD, self._ACCESS_PERM, -100, os.fsencode(path)) != 0:
                error = ctypes.get_errno()
                self.close()
                raise OSError(error, os.strerror(error), path)

    def waiting(self, timeout):
        """The reads that wait (their pids), after at most timeout seconds;
        each goes on at allow()."""
        if not select.select([self.fd], [], [], timeout)[0]:
            return []
        events = os.read(self.fd, 4096)
        return [self._EVENT.unpack_from(events, at)[5:] for at in range(0, len(events), self._EVENT.size)]

    def allow(self, reads):
        for fd, _ in reads:
            os.write(self.fd, self._RESPONSE.pack(fd, self._ALLOW))
            os.close(fd)

    def close(self):
        """Lets every read go on, now and later."""
        if self.fd >= 0:
            os.close(self.fd)
            self.fd = -1

    def hold(self, test, process, condition, what):
        """Stops the process (SIGSTOP) at its first read once condition()
        holds, and returns once it is stopped, the gate gone: the read it
        was held at is done, and nothing after it."""
        try:
            while True:
                test.assertIsNone(process.poll(), "the run ended before " + what)
                reads = self.waiting(0.1)
                held = any(pid == process.pid for _, pid in reads) and condition()
                if held:
                    process.send_signal(signal.SIGSTOP)
                self.allow(reads)
                if held:
                    break
        finally:
            self.close()
        while not _stopped(process):
            time.sleep(0.001)


def holds_open(process, path):
    """Whether the running process holds path open."""
    target = os.path.realpath(path)
    fds = "/proc/%d/fd" % process.pid
    try:
        names = os.listdir(fds)
    except FileNotFoundError:
        return False
    for fd in names:
        try:
            if os.readlink(os.path.join(fds, fd)) == target:
                return True
        except FileNotFoundError:   # closed meanwhile
            pass
    return False


def reading(process, path):
    """A condition for hold_when: the process is part-way through reading
    path from its start, as a packer reads a member: it holds it open at a
    position past the start and short of the size path has now. A look at a
    file's size or first bytes (an open with no read, or a pread, which
    moves no position) is not reading it; nor is a descriptor read to the
    end (its after-read check may be done). Once the process is held there,
    a change to the file comes while it is still reading."""
    target = os.path.realpath(path)
    size = os.stat(target).st_size
    fds = "/proc/%d/fd" % process.pid

    def part_way():
        try:
            names = os.listdir(fds)
        except FileNotFoundError:
            return False
        for fd in names:
            try:
                if os.readlink(os.path.join(fds, fd)) != target:
                    continue
                with open("/proc/%d/fdinfo/%s" % (process.pid, fd)) as info:
                    position = int(info.readline().split()[1])  # "pos:\tN"
            except FileNotFoundError:   # closed meanwhile
                continue
            if 0 < position < size:
                return True
        return False
    return part_way


def holds_lock(process, path):
    """A condition for hold_when: the process holds the flock of the file
    at path (its writer lock taken, not only the file made: a new lock file
    has the mode a writer gives it only once it is locked)."""
    def holding():
        try:
            inode = os.stat(path).st_ino
        except FileNotFoundError:
            return False
        with open("/proc/locks") as locks:
            for line in locks:
                # "1: FLOCK  ADVISORY  WRITE PID MAJOR:MINOR:INODE 0 EOF";
                # "1: -> FLOCK ..." is one waiting for it.
                fields = line.split()
                if fields[1] == "FLOCK" and int(fields[4]) == process.pid and \
                        int(fields[5].rsplit(":", 1)[1]) == inode:
                    return True
        return False
    return holding


def bytes_read(process):
    """How many bytes the process has read so far, from any file."""
    with open("/proc/%d/io" % process.pid) as io:
        for line in io:
            if line.startswith("rchar:"):
                return int(line.split()[1])
    raise AssertionError("/proc/%d/io has no rchar line" % process.pid)


def _stopped(process):
    """Whether every thread of the process is stopped, or it has ended. A
    stop reaches the threads one by one: the first one stopped says nothing
    of a worker that still reads or writes."""
    tasks = "/proc/%d/task" % process.pid
    try:
        threads = os.listdir(tasks)
    except FileNotFoundError:
        return True
    for thread in threads:
        try:
            with open(os.path.join(tasks, thread, "stat")) as stat_file:
                state = stat_file.read().rsplit(")", 1)[1].split()[0]
        except FileNotFoundError:   # a thread that ended meanwhile
            continue
        if state not in ("T", "t", "Z", "X"):
            return False
    return True


def hold_when(test, process, condition, what):
    """Stops the process (SIGSTOP) once condition() holds, and returns once it
    is stopped there (every thread of it), condition() checked again: the test then acts on a
    process that cannot move on. A condition seen from outside may pass
    between the look and the stop (a temporary file renamed meanwhile): then
    the process goes on and is caught at the next moment the condition
    holds. Fails the test when the process ends before it is held."""
    while True:
        while not condition():
            test.assertIsNone(process.poll(), "the run ended before " + what)
            time.sleep(0.001)
        process.send_signal(signal.SIGSTOP)
        while not _stopped(process):
            time.sleep(0.001)
        if condition():
            return
        test.assertIsNone(process.poll(), "the run ended before it was held at " + what)
        process.send_signal(signal.SIGCONT)


def release_with(process, how):
    """Sends how to a held process and lets it go on: the signal is the
    first thing it meets."""
    process.send_signal(how)
    process.send_signal(signal.SIGCONT)


def wait_unreaped(process):
    """Waits until the process has ended without reaping it, so that its
    /proc entry (bytes_read) can still be read."""
    os.waitid(os.P_PID, process.pid, os.WEXITED | os.WNOWAIT)


def snapshot(root):
    """Every path under root with its kind and a digest of its content."""
    state = {}
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(folder, name)
            info = os.lstat(path)
            key = os.path.relpath(path, root)
            if stat.S_ISLNK(info.st_mode):
                state[key] = ("link", os.readlink(path))
            elif stat.S_ISDIR(info.st_mode):
                state[key] = ("folder",)
            elif stat.S_ISREG(info.st_mode):
                state[key] = ("file", digest(path))
            else:
                state[key] = ("other", stat.S_IFMT(info.st_mode))
    return state


def digest(path):
    sha = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            sha.update(block)
    return sha.hexdigest()


def temporaries(root):
    """Paths under root named like the operations' temporary files."""
    return sorted(os.path.join(folder, name) for folder, _, files in os.walk(root)
                  for name in files if TEMP_NAME.match(name))


def archive(table, data=b"", table_size=None, count=1):
    """Header, table and data region as they lie in a file."""
    size = len(table) if table_size is None else table_size
    return header(count, size) + table + data


def table(*files):
    """A table of File elements; each is a dict of attribute texts, already escaped."""
    elements = "".join("<File %s/>" % " ".join('%s="%s"' % item for item in f.items()) for f in files)
    return ('<?xml version="1.0"?><Files>%s</Files>' % elements).encode()


def stream(content):
    return zlib.compress(content)


def write(path, content):
    with open(path, "wb") as f:
        f.write(content)


def read(path):
    with open(path, "rb") as f:
        return f.read()


class ScratchTest(unittest.TestCase):
    """A test with its own scratch folder."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="kom-faults-")

    def tearDown(self):
        for folder, dirs, _ in os.walk(self.dir):
            for name in dirs:  # folders made unreadable by a test
                os.chmod(os.path.join(folder, name), 0o755)
        shutil.rmtree(self.dir)

    def path(self, *names):
        return os.path.join(self.dir, *names)

    def make_folder(self, name, files):
        folder = self.path(name)
        os.makedirs(folder, exist_ok=True)
        for entry, content in files.items():
            write(os.path.join(folder, entry), content)
        return folder

    def assertFailedNaming(self, result, path, *more):
        """Exit status 1 and one line "kom: PATH: ..." that holds every text in more."""
        message = result.stderr.decode(errors="replace")
        self.assertEqual(result.returncode, 1, message)
        self.assertTrue(message.startswith("kom: %s: " % path), message)
        self.assertEqual(message.count("\n"), 1, message)
        for text in more:
            self.assertIn(text, message)

    def assertNoTemporaries(self, root=None):
        self.assertEqual(temporaries(root or self.dir), [])


def kom_measured(*args, timeout=600):
    """Runs kom; returns its exit status, its stderr and its peak memory in KiB."""
    with tempfile.TemporaryFile() as err:
        process = subprocess.Popen([KOM, *args], stdout=subprocess.DEVNULL, stderr=err)
        try:
            _, status, usage = os.wait4(process.pid, 0)
        except BaseException:
            process.kill()
            raise
        process.returncode = os.waitstatus_to_exitcode(status)
        err.seek(0)
        return process.returncode, err.read(), usage.ru_maxrss
