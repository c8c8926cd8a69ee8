"""The two-copies drill: two programs on one settings folder save in a loop at the same time. The settings
file must parse whenever it is looked at, every save must either succeed or say why not, and a save that
said it failed must never be what the file holds. While one copy is inside a colour operation, the lock file
keeps the other out of every colour operation. SORIVANE_DRILL_SAVES sets the saves of each copy (200), and a
fifth as many rounds of colour operations."""

import fcntl
import os
import shutil
import signal
import tempfile
import time
import unittest

from drill_files import (COLOUR_LOOP, LOCK_REFUSED, MONITOR_IDS, ORIGINALS, PROFILES, RENAME_LOOP, RIG,
                         check_originals, folder, read_json, scene_name)
from program_under_test import E2EFailure, ModuleXServer, Program, process_state, wait_until

BINARY = os.environ["SORIVANE_E2E_BINARY"]
SAVES = int(os.environ.get("SORIVANE_DRILL_SAVES", "200"))
# Each round switches both monitors and restores them: three colour operations.
COLOUR_ROUNDS = max(1, SAVES // 5)
# A bound that grows with the saves asked for, far above what they take.
LOOP_SECONDS = 60 + SAVES // 2
SAVE_REFUSALS = ("無法儲存預設值：", "無法更新預設值：")
COLOUR_OPERATIONS = [("get_color_monitors", {}), ("set_color_temperature", {"id": MONITOR_IDS[1], "kelvin": 5000}),
                     ("restore_color_temperatures", {})]
# How long to keep trying to catch the first copy inside a colour operation; it is there most of the time.
FREEZE_SECONDS = 30

x_server = ModuleXServer()
setUpModule = x_server.start
tearDownModule = x_server.stop


def lock_held_elsewhere(lock_path):
    """Whether another holder has the colour lock: takes it for a moment when nobody has."""
    fd = os.open(lock_path, os.O_RDWR | os.O_CREAT, 0o644)
    try:
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        return False
    except BlockingIOError:
        return True
    finally:
        os.close(fd)


class TwoCopiesDrillTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # Cleanups run also when a start here fails.
        cls.config_home = tempfile.mkdtemp(prefix="sorivane-two-copies-")
        cls.addClassCleanup(shutil.rmtree, cls.config_home, ignore_errors=True)
        cls.first = Program(BINARY, x_server.display, cls.config_home, RIG)
        cls.addClassCleanup(cls.first.stop)
        command = {"kind": "save_scene", "id": None, "name": "drill-0"}
        answer = cls.first.invoke("automation_command", {"command": command})
        if answer != ("ok", None):
            raise E2EFailure(f"the first copy could not save its scene: {answer!r}")
        cls.second = Program(BINARY, x_server.display, cls.config_home, RIG)
        cls.addClassCleanup(cls.second.stop)

    def path(self, name):
        return os.path.join(folder(self.config_home), name)

    def originals_bytes(self):
        """The originals file as it stands, or None before the first colour save."""
        try:
            with open(self.path(ORIGINALS), "rb") as saved:
                return saved.read()
        except FileNotFoundError:
            return None

    def while_looping(self, loop, look):
        """Calls `look` over and over until both copies' loops are done."""
        done = f"return window.{loop}.done;"
        deadline = time.monotonic() + LOOP_SECONDS
        while not all(program.run(done) for program in (self.first, self.second)):
            if time.monotonic() > deadline:
                raise E2EFailure(f"the loops of {loop} did not end")
            for _ in range(20):
                look()

    def test_1_racing_saves_each_succeed_or_say_why_and_the_file_always_parses(self):
        scene_id = self.first.invoke("get_control_state")[1]["settings"]["scenes"][0]["id"]
        self.assertEqual(self.second.invoke("get_control_state")[1]["settings"]["scenes"][0]["id"], scene_id)
        for program, prefix in ((self.first, "a-"), (self.second, "b-")):
            program.run(RENAME_LOOP, scene_id, prefix, 1, SAVES)
        seen = set()
        self.while_looping("__drillRenames", lambda: seen.add(scene_name(read_json(self.path(PROFILES)))))

        answers = [program.run("return window.__drillRenames.answers;") for program in (self.first, self.second)]
        failed = {name for copy in answers for name, error in copy if error is not None}
        refusals = [error for copy in answers for _, error in copy if error is not None]
        self.assertEqual([error for error in refusals if not error.startswith(SAVE_REFUSALS)], [])
        last_saved = []
        for program, copy in zip((self.first, self.second), answers):
            saved = [name for name, error in copy if error is None]
            last_saved.append(saved[-1] if saved else "drill-0")
            # A copy keeps in memory only what it saved.
            self.assertEqual(scene_name(program.invoke("get_control_state")[1]["settings"]), last_saved[-1])
        final = scene_name(read_json(self.path(PROFILES)))
        self.assertIn(final, last_saved)
        self.assertEqual(seen & failed, set())
        self.assertNotIn(final, failed)
        print(f"\ntwo copies: {2 * SAVES} saves raced, {len(refusals)} refused with their text, "
              f"{len(seen)} versions of {PROFILES} seen, all whole")

    def test_2_racing_colour_operations_succeed_or_meet_the_lock(self):
        for program in (self.first, self.second):
            program.run(COLOUR_LOOP, MONITOR_IDS, COLOUR_ROUNDS)
        # Each copy simulates its own monitors, so one may find a monitor still warm that the other put back,
        # and keep that warm preset as the monitor's original. The file is there from the first colour save on
        # (a save replaces it, nothing removes it).
        originals = self.path(ORIGINALS)
        self.while_looping("__drillColour", lambda: os.path.exists(originals) and check_originals(
            read_json(originals), ORIGINALS, (4000, 5000, 6500)))
        failures = [program.run("return window.__drillColour.failures;") for program in (self.first, self.second)]
        calls = sum(program.run("return window.__drillColour.calls;") for program in (self.first, self.second))
        self.assertEqual({text for copy in failures for text in copy} - {LOCK_REFUSED}, set())
        print(f"\ntwo copies: {calls} colour operations raced, {sum(map(len, failures))} kept out by the lock")

    def test_3_a_copy_inside_a_colour_operation_keeps_the_other_out_of_all_of_them(self):
        holder = self.first.program_pid()
        lock_path = self.path("color-originals.lock")
        self.first.run(COLOUR_LOOP, MONITOR_IDS, 1_000_000)
        try:
            self.assertTrue(self.freeze_inside_a_colour_operation(holder, lock_path), "never caught holding the lock")
            before = self.originals_bytes()
            for command, args in COLOUR_OPERATIONS:
                self.assertEqual(self.second.invoke(command, args), ("error", LOCK_REFUSED), command)
            self.assertEqual(self.originals_bytes(), before)
        finally:
            os.kill(holder, signal.SIGCONT)
        self.first.run("window.__drillColour.stop = true;")
        self.first.wait_for("return window.__drillColour.done;", what="the end of the colour loop")
        state, rows = self.second.invoke("get_color_monitors")
        self.assertEqual(state, "ok", rows)

    def freeze_inside_a_colour_operation(self, pid, lock_path):
        """Stops the copy while it holds the colour lock; false when no try caught it there in time."""
        deadline = time.monotonic() + FREEZE_SECONDS
        while time.monotonic() < deadline:
            if not lock_held_elsewhere(lock_path):
                time.sleep(0.001)
                continue
            os.kill(pid, signal.SIGSTOP)
            wait_until(lambda: process_state(pid) == "T", "the first copy to stop")
            if lock_held_elsewhere(lock_path):
                return True
            os.kill(pid, signal.SIGCONT)
        return False


if __name__ == "__main__":
    unittest.main()
