"""What the failure drills share: the settings folder's files, read strictly, and the page scripts that save
in a loop against drill_rig.json, whose two monitors both take warm presets."""

import json
import os

RIG = os.path.join(os.path.dirname(os.path.abspath(__file__)), "drill_rig.json")
SETTINGS_FOLDER = "com.sorivane.desktop"
PROFILES = "profiles.json"
ORIGINALS = "color-originals.json"
MONITOR_IDS = ["\\\\.\\DISPLAY1:0", "\\\\.\\DISPLAY2:0"]
# What warm mode keeps of each monitor: both stood at 6500 K when it switched them.
BASELINES = {
    r"\\?\display#e2e0021#5&1a2b3c&0&uid4352#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}":
        {"name": "Drill Left", "kelvin": 6500, "input_source": 15},
    r"\\?\display#e2e0022#5&1a2b3c&0&uid4353#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}":
        {"name": "Drill Right", "kelvin": 6500, "input_source": 17},
}
LOCK_REFUSED = ("無法鎖定原始色溫備份；另一個 Sorivane 可能正在處理色溫，請稍後重試："
                "Resource temporarily unavailable (os error 11)")

# Renames the scene `count` times, each name once, one save after the other; every answer is kept in order.
RENAME_LOOP = """
const [sceneId, prefix, first, count] = arguments;
const drill = window.__drillRenames = { answers: [], done: false };
(async () => {
  for (let n = first; n < first + count; n += 1) {
    const name = `${prefix}${n}`;
    const command = { kind: 'rename_scene', id: sceneId, name };
    drill.answers.push(await window.__appShell.invoke('automation_command', { command }).then(
      () => [name, null], (error) => [name, String(error)]));
  }
  drill.done = true;
})();
"""

# Switches every monitor warm and restores them all, over and over, until told to stop; keeps each failure.
COLOUR_LOOP = """
const [ids, rounds] = arguments;
const drill = window.__drillColour = { calls: 0, failures: [], stop: false, done: false };
const call = (command, args) => window.__appShell.invoke(command, args).then(
  () => { drill.calls += 1; }, (error) => { drill.calls += 1; drill.failures.push(String(error)); });
(async () => {
  for (let round = 0; round < rounds && !drill.stop; round += 1) {
    for (const [index, id] of ids.entries()) {
      await call('set_color_temperature', { id, kelvin: index % 2 === 0 ? 4000 : 5000 });
    }
    await call('restore_color_temperatures', {});
  }
  drill.done = true;
})();
"""


class CorruptFile(AssertionError):
    pass


def folder(config_home):
    return os.path.join(config_home, SETTINGS_FOLDER)


def read_json(path):
    """The one JSON document the file holds, read as strictly as the program reads it, or CorruptFile."""
    with open(path, "rb") as saved:
        content = saved.read()
    try:
        return json.loads(content.decode("utf-8"), object_pairs_hook=_no_duplicates)
    except (UnicodeDecodeError, ValueError) as error:
        raise CorruptFile(f"{path} does not parse ({error}): {content[:200]!r}...") from None


def _no_duplicates(pairs):
    keys = [key for key, _ in pairs]
    if len(keys) != len(set(keys)):
        raise ValueError(f"duplicate keys in {keys}")
    return dict(pairs)


def check_originals(originals, where, kelvins=(6500,)):
    """Any set of the monitors warm mode may have switched, each with what it kept of them; the preset kept
    is one of `kelvins`."""
    def kept(key, value):
        return key in BASELINES and value == dict(BASELINES[key], kelvin=value.get("kelvin")) and \
            value["kelvin"] in kelvins

    if not isinstance(originals, dict) or not all(kept(key, value) for key, value in originals.items()):
        raise CorruptFile(f"{where} holds originals warm mode never wrote: {originals!r}")


def settings_in_memory(config_home):
    """What a start should read from the folder: the originals file wins over the settings' copy."""
    settings = read_json(os.path.join(folder(config_home), PROFILES))
    originals_path = os.path.join(folder(config_home), ORIGINALS)
    if os.path.exists(originals_path):
        settings["color_baselines"] = read_json(originals_path)
    return settings


def scene_name(settings):
    [scene] = settings["scenes"]
    return scene["name"]
