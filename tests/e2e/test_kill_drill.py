"""The kill drill: the whole program renames a scene and switches warm colour on and off in a loop, and is
killed with SIGKILL at a random moment; then "profiles.json" and "color-originals.json" must each hold one
of the versions written, and the next start must read them, whatever temporary file was left (once per
worker a half-written one is planted, in case no kill left one), and save again. SORIVANE_DRILL_KILLS sets
how many kills (30 by default); a few programs run side by side, each on its own settings folder, to keep
the drill short. SORIVANE_DRILL_SEED repeats a run's kill moments."""

import itertools
import os
import random
import shutil
import tempfile
import threading
import time
import unittest
from concurrent.futures import ThreadPoolExecutor

from drill_files import (BASELINES, COLOUR_LOOP, MONITOR_IDS, ORIGINALS, PROFILES, RENAME_LOOP, RIG, CorruptFile,
                         check_originals, folder, read_json, scene_name, settings_in_memory)
from program_under_test import ModuleXServer, Program

BINARY = os.environ["SORIVANE_E2E_BINARY"]
KILLS = int(os.environ.get("SORIVANE_DRILL_KILLS", "30"))
SEED = int(os.environ.get("SORIVANE_DRILL_SEED", str(random.randrange(1 << 30))))
WORKERS = 3
# Far more saves than fit before the kill: the loops are still running when it comes.
SAVES = 10_000
LONGEST_DELAY = 1.0
FIRST_KEY = next(iter(BASELINES))

FAILURES_SO_FAR = """
return [...window.__drillRenames.answers.filter(([, error]) => error !== null), ...window.__drillColour.failures];
"""

x_server = ModuleXServer()
setUpModule = x_server.start
tearDownModule = x_server.stop


def temp_path(config_home, name):
    return os.path.join(folder(config_home), name + ".tmp")


def plant_half_written_temp_files(config_home):
    for name in (PROFILES, ORIGINALS):
        with open(os.path.join(folder(config_home), name), "rb") as whole:
            content = whole.read()
        with open(temp_path(config_home, name), "wb") as half:
            half.write(content[:len(content) // 2])


class Tally:
    """Kills handed out to the workers, and what they found."""

    def __init__(self, kills):
        self._left = kills
        self._lock = threading.Lock()
        self.failed = threading.Event()
        self.kills = 0
        self.leftover = {PROFILES: 0, ORIGINALS: 0}

    def claim(self):
        with self._lock:
            if self._left == 0 or self.failed.is_set():
                return False
            self._left -= 1
            return True

    def record(self, leftovers):
        with self._lock:
            self.kills += 1
            for name in leftovers:
                self.leftover[name] += 1


class KillDrillTest(unittest.TestCase):
    def test_every_kill_leaves_whole_files_and_a_program_that_starts_on_them(self):
        tally = Tally(KILLS)
        with ThreadPoolExecutor(WORKERS) as pool:
            for outcome in [pool.submit(self.worker, tally, index) for index in range(WORKERS)]:
                outcome.result()
        self.assertEqual(tally.kills, KILLS)
        print(f"\nkill drill (seed {SEED}): {tally.kills} kills, {2 * tally.kills} files checked, none corrupt; "
              f"a kill left {PROFILES}.tmp behind {tally.leftover[PROFILES]} times and {ORIGINALS}.tmp "
              f"{tally.leftover[ORIGINALS]} times, besides the half-written ones planted once per worker")

    def worker(self, tally, index):
        config_home = tempfile.mkdtemp(prefix=f"sorivane-kill-drill-{index}-")
        rng = random.Random(SEED + index)
        first = 1
        try:
            for round_index in itertools.count():
                if not tally.claim():
                    break
                leftovers = [name for name in (PROFILES, ORIGINALS) if os.path.exists(temp_path(config_home, name))]
                if round_index == 1:
                    # Whether or not a kill has left one yet, the next start meets a half-written file.
                    plant_half_written_temp_files(config_home)
                first = self.one_kill(config_home, rng.uniform(0, LONGEST_DELAY), first)
                tally.record(leftovers)
        except BaseException:
            tally.failed.set()
            print(f"\nthe settings folder of the failed round is kept in {config_home}")
            raise
        shutil.rmtree(config_home, ignore_errors=True)

    def one_kill(self, config_home, delay, first):
        """One start on what the last kill left, saves that must succeed, the loops, the kill and the check.
        Gives the first number of the next round's names."""
        last = first + SAVES
        program = Program(BINARY, x_server.display, config_home, RIG)
        try:
            scene_id = self.started_on_the_files(program, config_home)
            template = self.saves_succeed(program, config_home, scene_id, f"drill-{first}")
            program.run(RENAME_LOOP, scene_id, "drill-", first + 1, SAVES)
            program.run(COLOUR_LOOP, MONITOR_IDS, SAVES)
            time.sleep(delay)
            failures = program.run(FAILURES_SO_FAR)
            program.kill_program()
        finally:
            program.stop()
        self.assertEqual(failures, [])
        self.check_files(config_home, template, {f"drill-{n}" for n in range(first, last + 1)})
        return last + 1

    def started_on_the_files(self, program, config_home):
        """The program read what the folder holds, with no storage error. Gives the scene's id."""
        if not os.path.exists(os.path.join(folder(config_home), PROFILES)):
            command = {"kind": "save_scene", "id": None, "name": "drill-0"}
            self.assertEqual(program.invoke("automation_command", {"command": command}), ("ok", None))
        state, snapshot = program.invoke("get_control_state")
        self.assertEqual(state, "ok", snapshot)
        self.assertIsNone(snapshot["storage_error"])
        self.assertEqual(snapshot["settings"], settings_in_memory(config_home))
        return snapshot["settings"]["scenes"][0]["id"]

    def saves_succeed(self, program, config_home, scene_id, name):
        """A settings save and a warm switch and restore, over whatever temporary files the kill left.
        Gives the settings file as written, without its copy of the originals."""
        command = {"kind": "rename_scene", "id": scene_id, "name": name}
        self.assertEqual(program.invoke("automation_command", {"command": command}), ("ok", None))
        originals_path = os.path.join(folder(config_home), ORIGINALS)
        # Originals the kill left stay until a restore puts their monitors back.
        left = read_json(originals_path) if os.path.exists(originals_path) else {}
        self.assertEqual(program.invoke("set_color_temperature", {"id": MONITOR_IDS[0], "kelvin": 4000}),
                         ("ok", None))
        self.assertEqual(read_json(originals_path), dict(left, **{FIRST_KEY: BASELINES[FIRST_KEY]}))
        state, report = program.invoke("restore_color_temperatures")
        self.assertEqual((state, report["errors"]), ("ok", []), report)
        self.assertEqual(read_json(originals_path), {})
        for file_name in (PROFILES, ORIGINALS):
            self.assertFalse(os.path.exists(temp_path(config_home, file_name)), file_name)
        template = read_json(os.path.join(folder(config_home), PROFILES))
        self.assertEqual(scene_name(template), name)
        del template["color_baselines"]
        return template

    def check_files(self, config_home, template, names):
        """Each file is whole and one of the versions the loops wrote."""
        profiles = read_json(os.path.join(folder(config_home), PROFILES))
        check_originals(profiles.pop("color_baselines", None), PROFILES)
        if scene_name(profiles) not in names:
            raise CorruptFile(f"{PROFILES} holds a scene name never saved: {scene_name(profiles)!r}")
        profiles["scenes"][0]["name"] = scene_name(template)
        self.assertEqual(profiles, template)
        check_originals(read_json(os.path.join(folder(config_home), ORIGINALS)), ORIGINALS)


if __name__ == "__main__":
    unittest.main()
