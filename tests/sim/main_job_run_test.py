"""The main job's command (scripts/run.sh) before it sets anything up: what it does with its
words, and that a run that cannot have the machine's lock or the service's port leaves the last
run's output alone. Every case here ends before the set-up and the build; a case that got past
them would be cut off by its time-out, and fail. The cases with the lock hold the machine's
lock for a moment: a main job started just then says that another one runs.

Run with Debian's interpreter: /usr/bin/python3 -m unittest discover -s tests/sim -p '*_test.py'.
"""
import fcntl
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
PORT = 47443
LOCK = f"/tmp/kvn-main-job-{PORT}.lock"
# Far more than any case needs; a run that reached the set-up would take minutes.
PATIENCE = 30


def open_lock() -> int:
    """The machine's main-job lock, made as run.sh makes it when there is none."""
    try:
        return os.open(LOCK, os.O_RDONLY)
    except FileNotFoundError:
        descriptor = os.open(LOCK, os.O_RDONLY | os.O_CREAT, 0o666)
        os.fchmod(descriptor, 0o666)
        return descriptor


class RunCommandTest(unittest.TestCase):
    def setUp(self) -> None:
        self.scratch = tempfile.mkdtemp(prefix="kvn-run-test-")
        # The last run's output, which a run that does not get to start must leave alone.
        self.build = os.path.join(self.scratch, "build")
        self.marker = os.path.join(self.build, "main-job", "01-Screen.png")
        os.makedirs(os.path.dirname(self.marker))
        with open(self.marker, "w") as picture:
            picture.write("the last run's picture")

    def tearDown(self) -> None:
        shutil.rmtree(self.scratch, ignore_errors=True)

    def run_command(self, *words: str, environment=None) -> subprocess.CompletedProcess:
        env = dict(os.environ, BUILD_DIR=os.path.relpath(self.build, ROOT), **(environment or {}))
        process = subprocess.Popen(["bash", os.path.join(ROOT, "scripts", "run.sh"), *words],
                                   cwd=self.scratch, env=env, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True, start_new_session=True)
        try:
            out, err = process.communicate(timeout=PATIENCE)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.communicate()
            self.fail(f"run.sh {' '.join(w[:40] for w in words)} went on to set up and build")
        return subprocess.CompletedProcess(process.args, process.returncode, out, err)

    def assertOutputKept(self) -> None:
        self.assertTrue(os.path.exists(self.marker), "the last run's pictures were deleted")

    def test_words_that_are_not_a_token(self):
        cases = (
            # words, status, where the usage goes, why
            (("--help",), 0, "stdout", "asked for"),
            (("-h",), 0, "stdout", "asked for"),
            (("--verbose",), 64, "stderr", "an option it does not know is no token"),
            (("-DEV0001",), 64, "stderr", "a token never starts with a dash"),
            (("DEV0001", "--help"), 0, "stdout", "help wherever it is asked for"),
            (("DEV0001", "DEV0002"), 64, "stderr", "one token at most"),
        )
        for words, status, usage_on, why in cases:
            with self.subTest(words=words, why=why):
                result = self.run_command(*words)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertIn("usage: bash scripts/run.sh", getattr(result, usage_on))
                self.assertNotIn("DEV0001:", result.stdout, "nothing is said of a token")
                self.assertOutputKept()

    def test_a_token_longer_than_the_service_takes_is_refused_in_a_line(self):
        token = "DEV" + "A" * 9997
        result = self.run_command(token)
        self.assertEqual(result.returncode, 64, result.stderr)
        self.assertIn("(10000 characters) is longer than the service takes", result.stderr)
        self.assertNotIn(token, result.stdout + result.stderr)
        self.assertLess(len(result.stdout + result.stderr), 1000)
        self.assertOutputKept()

    def test_a_held_lock_stops_a_run_whatever_its_temporary_folder(self):
        lock = open_lock()
        try:
            try:
                fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
            except BlockingIOError:
                pass  # a main job of the machine holds it: as good for this case
            other = os.path.join(self.scratch, "tmp")
            os.mkdir(other)
            result = self.run_command("DEV0001", environment={"TMPDIR": other})
        finally:
            os.close(lock)
        self.assertEqual(result.returncode, 75, result.stderr)
        self.assertIn("another main job is running", result.stderr)
        self.assertOutputKept()

    def test_a_taken_port_stops_a_run_before_it_deletes_anything(self):
        # Only while no main job runs: the lock is taken first, so that none starts while the
        # port is held here, and then left to the run.
        lock = open_lock()
        try:
            try:
                fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
            except BlockingIOError:
                self.skipTest("a main job is running on this machine")
            listener = socket.socket()
            try:
                listener.bind(("127.0.0.1", PORT))
            except OSError:
                listener.close()
                self.skipTest(f"port {PORT} is taken")
            listener.listen(1)
        finally:
            os.close(lock)
        try:
            result = self.run_command("DEV0001")
        finally:
            listener.close()
        self.assertEqual(result.returncode, 69, result.stderr)
        self.assertIn(f"port {PORT} is taken", result.stderr)
        self.assertOutputKept()


if __name__ == "__main__":
    unittest.main()
