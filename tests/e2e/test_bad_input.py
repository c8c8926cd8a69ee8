"""Hostile calls through the real bridge: every command of the router with arguments of the wrong type,
missing, 1 MB long or 10,000 arrays deep, and names no command has. Each is refused with an error text, the
program keeps answering, and the settings folder is left byte for byte as it was."""

import json
import os
import shutil
import tempfile
import unittest

from program_under_test import ModuleXServer, Program, folder_state

BINARY = os.environ["SORIVANE_E2E_BINARY"]
RIG = os.path.join(os.path.dirname(os.path.abspath(__file__)), "rig.json")
SETTINGS_FOLDER = "com.sorivane.desktop"
FIRST_ID = "\\\\.\\DISPLAY1:0"
FIRST_KEY = r"\\?\display#e2e0001#5&1a2b3c&0&uid4352#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}"

# Placeholders the page replaces before the call, so the big values never cross WebDriver.
HUGE = "\u0000huge"
DEEP = "\u0000deep"

# The page arguments of every command of the router, in its table's order, each with a value that reads,
# so that in each case only the key under test is at fault.
COMMANDS = {
    "list_monitors": {},
    "quick_monitors": {},
    "get_control_state": {},
    "set_brightness": {"id": ("text", FIRST_ID), "percent": ("number", 40)},
    "set_brightness_single": {"id": ("text", FIRST_ID), "percent": ("number", 40)},
    "save_default": {"id": ("text", FIRST_ID)},
    "restore_default": {"id": ("text", FIRST_ID)},
    "restore_defaults": {"ids": ("texts", [FIRST_ID])},
    "set_auto_restore": {"key": ("text", FIRST_KEY), "enabled": ("flag", True)},
    "set_shortcuts": {"enabled": ("flag", True), "bindings": ("bindings", None)},
    "capture_shortcuts": {"suspended": ("flag", False)},
    "automation_command": {"command": ("automation", {"kind": "preview_osd"})},
    "get_osd_state": {},
    "osd_visible": {},
    "identify_monitor": {"id": ("text", FIRST_ID)},
    "get_color_monitors": {},
    "set_color_temperature": {"id": ("text", FIRST_ID), "kelvin": ("number", 5000)},
    "restore_color_temperatures": {},
    "open_night_light": {},
    "get_appearance": {},
    "set_appearance": {"appearance": ("appearance", "dark")},
    "quick_panel_action": {"action": ("text", "hide")},
}

SCHEDULE = {"id": "t1", "scene_id": "s1", "time": "07:30", "days": [0], "enabled": True}

# Values of the wrong type or out of range for each kind of argument; huge and deep values come on top.
WRONG = {
    "text": [5, True, None, [], {}, ["x"]],
    "texts": ["x", 5, None, {}, [5], [None], [[]], [True]],
    "number": ["40", 40.5, -1, 4294967296, 1e300, True, None, [], {}, [40]],
    "flag": [1, 0, "true", None, [], {}],
    "appearance": ["Dark", "", 1, None, [], {}, {"dark": 5}, {"darker": None}, {"dark": None, "light": None}],
    "bindings": ["Ctrl+Alt+KeyA", 5, True, [5], [None] * 8, {"increase": 5}, {"step": "5"}, {"step": -1},
                 {"increase": "Ctrl+Nothing"}, {"increase": "Ctrl+Alt+KeyS"}],
    "automation": [
        "preview_osd", 5, None, [], {}, {"kind": "no_such_kind"}, {"kind": 5}, {"kind": "save_scene"},
        {"kind": "rename_scene", "id": 5, "name": "n"}, {"kind": "set_osd", "enabled": "yes"},
        {"kind": "set_sync", "sync": {"enabled": True, "mode": "sideways", "members": []}},
        {"kind": "save_schedule", "schedule": dict(SCHEDULE, time="25:99")},
        {"kind": "save_schedule", "schedule": dict(SCHEDULE, days=[7])},
        {"kind": "save_schedule", "schedule": dict(SCHEDULE, days=[1.5])},
        {"kind": "apply_scene", "id": "no such scene"}, {"kind": "rename_scene", "id": "no such scene", "name": "n"},
        {"kind": "save_scene", "name": ""},
        # Deleting an unknown scene or schedule is no failure, and rewrites the file: not here.
    ],
}
# A text that reads as a text but names nothing the program has.
UNKNOWN_TEXT = {"id": "\\\\.\\DISPLAY9:0", "key": "no such key", "action": "explode"}

UNKNOWN_NAMES = ["", "list_monitor", "LIST_MONITORS", "list_monitors ", " list_monitors", "list_monitors\u0000",
                 "x" * 27, HUGE, "shell:", "shell:nothing", "get_control_state/../list_monitors"]

# The bridge's own commands read their arguments too.
SHELL_CALLS = [
    ("shell:event_listen", {}),
    ("shell:event_listen", {"event": 5, "handler": 1, "target": {"kind": "Any"}}),
    ("shell:event_listen", {"event": "appearance-changed", "handler": "1", "target": {"kind": "Any"}}),
    ("shell:event_listen", {"event": "appearance-changed", "handler": 1, "target": {"kind": "Window"}}),
    ("shell:event_listen", {"event": HUGE, "handler": DEEP, "target": DEEP}),
    ("shell:event_unlisten", {"event": "appearance-changed", "eventId": -1}),
    ("shell:event_unlisten", {"event": DEEP, "eventId": HUGE}),
]

CALLS_PER_SCRIPT = 4

# Messages posted to the shell's message handler directly, past the bridge script: not JSON, not a call,
# a call with the wrong token or with fields of the wrong type. Each answer is the envelope of a refusal.
POST_RAW_MESSAGES = """
const [done] = arguments;
const handler = window.webkit.messageHandlers.sorivane;
const call = (fields) => JSON.stringify({ token: '0', command: 'get_control_state', args: '{}', ...fields });
const messages = [5, null, true, {}, [], '', 'not json', '{}', '[]', '{"token":', 'x'.repeat(1 << 20),
  call({}), call({ token: 5 }), call({ command: 5 }), call({ args: {} }), call({ args: undefined }),
  call({ token: undefined })];
(async () => {
  const answers = [];
  for (const message of messages) {
    try {
      answers.push(String(await handler.postMessage(message)));
    } catch (error) {
      answers.push('thrown: ' + String(error));
    }
  }
  done(answers);
})();
"""

# Runs the calls one after the other and gives each answer's outcome, the type of what came back and the
# start of it.
RUN_CALLS = """
const [calls, done] = arguments;
const HUGE = '\\u0000huge', DEEP = '\\u0000deep';
const huge = 'x'.repeat(1 << 20);
const deep = () => { let v = []; for (let i = 1; i < 10000; i++) v = [v]; return v; };
const expand = (value) => value === HUGE ? huge : value === DEEP ? deep() : value;
const expandArgs = (args) => args !== null && typeof args === 'object' && !Array.isArray(args)
  ? Object.fromEntries(Object.entries(args).map(([key, value]) => [key, expand(value)])) : expand(args);
(async () => {
  const answers = [];
  for (const [command, args] of calls) {
    try {
      const value = await window.__appShell.invoke(expand(command), expandArgs(args));
      answers.push(['ok', typeof value, JSON.stringify(value)?.slice(0, 200) ?? 'undefined']);
    } catch (error) {
      answers.push(['error', typeof error, String(error).slice(0, 200)]);
    }
  }
  done(answers);
})();
"""


def bad_argument_calls():
    """(what, command, args) for every argument of every command: each wrong value, missing, huge, deep."""
    calls = []
    for command, keys in COMMANDS.items():
        good = {key: value for key, (_, value) in keys.items()}
        for key, (kind, _) in keys.items():
            def call(what, value, missing=False):
                args = {k: v for k, v in good.items() if not (missing and k == key)}
                if not missing:
                    args[key] = value
                calls.append((f"{command}.{key} {what}", command, args))

            for value in WRONG[kind]:
                call(f"= {value!r}", value)
            if kind != "bindings":  # a missing bindings key means "no bindings given"
                call("missing", None, missing=True)
            call("1 MB text", HUGE)
            call("10,000 levels deep", DEEP)
            if key in UNKNOWN_TEXT:
                call("unknown", UNKNOWN_TEXT[key])
        if keys:
            for what, args in (("array instead of an object", [1, 2]), ("text instead of an object", "x"),
                               ("number instead of an object", 5)):
                calls.append((f"{command}: {what}", command, args))
    return calls


x_server = ModuleXServer()
setUpModule = x_server.start
tearDownModule = x_server.stop


class BadInputTest(unittest.TestCase):
    def setUp(self):
        self.config_home = tempfile.mkdtemp(prefix="sorivane-e2e-bad-")
        self.program = Program(BINARY, x_server.display, self.config_home, RIG)
        self.program.request("POST", "/timeouts", {"script": 240_000})
        self.program.wait_for("return document.querySelectorAll('article.monitor').length === 2;",
                              what="the monitor cards")
        # A saved default and a colour listing first, so the folder holds what a used program's does.
        for command, args in (("save_default", {"id": FIRST_ID}), ("get_color_monitors", {})):
            state, answer = self.program.invoke(command, args)
            self.assertEqual(state, "ok", answer)
        self.folder = os.path.join(self.config_home, SETTINGS_FOLDER)
        self.before = folder_state(self.folder)
        self.assertIn("profiles.json", self.before)

    def tearDown(self):
        self.program.stop()
        shutil.rmtree(self.config_home, ignore_errors=True)

    def run_calls(self, calls):
        """The answers, a few calls per script so that each request ends well within its time limit."""
        answers = []
        for start in range(0, len(calls), CALLS_PER_SCRIPT):
            batch = [[command, args] for _, command, args in calls[start:start + CALLS_PER_SCRIPT]]
            answers += self.program.request("POST", "/execute/async", {"script": RUN_CALLS, "args": [batch]})
        return answers

    def assert_still_answering_and_untouched(self):
        state, snapshot = self.program.invoke("get_control_state")
        self.assertEqual(state, "ok", snapshot)
        self.assertEqual(folder_state(self.folder), self.before)

    def assert_all_refused_with_a_text(self, calls):
        answers = self.run_calls(calls)
        self.assertEqual(len(answers), len(calls))
        wrong = [(what, answer) for (what, _, _), answer in zip(calls, answers)
                 if answer[0] != "error" or answer[1] != "string" or not answer[2]]
        self.assertEqual(wrong, [])

    def test_every_bad_argument_of_every_command_is_refused_with_a_text(self):
        self.assert_all_refused_with_a_text(bad_argument_calls())
        self.assert_still_answering_and_untouched()

    def test_names_no_command_has_and_bad_shell_calls_are_refused_with_a_text(self):
        calls = [(f"name {name[:30]!r}", name, {}) for name in UNKNOWN_NAMES]
        calls += [(f"{command} {args!r}", command, args) for command, args in SHELL_CALLS]
        self.assert_all_refused_with_a_text(calls)
        self.assert_still_answering_and_untouched()

    def test_messages_past_the_bridge_script_are_refused(self):
        answers = self.program.request("POST", "/execute/async", {"script": POST_RAW_MESSAGES, "args": []})
        self.assertEqual(len(answers), 17)
        for answer in answers:
            envelope = json.loads(answer)
            self.assertIs(envelope["ok"], False, answer)
            self.assertIsInstance(envelope["error"], str)
            self.assertTrue(envelope["error"])
        self.assert_still_answering_and_untouched()

    def test_commands_without_arguments_ignore_huge_and_deep_extra_keys(self):
        calls = [(command, command, {"extra": HUGE, "nested": DEEP}) for command, keys in COMMANDS.items()
                 if not keys and command != "open_night_light"]
        answers = self.run_calls(calls)
        refused = [(what, answer) for (what, _, _), answer in zip(calls, answers) if answer[0] != "ok"]
        self.assertEqual(refused, [])
        self.assert_still_answering_and_untouched()
