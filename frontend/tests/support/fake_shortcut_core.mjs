// Runs inside the page right after the fake shell: the core's shortcut and OSD commands, answering with the
// core's own texts. It reads and checks bindings as the core does, registers them with a fake shortcut
// service (combinations another program holds fail), puts the old set back after a failed registration or
// save, keeps the capture, and switches and previews the OSD.
export function installShortcutCore(config) {
  const fake = window.__fake;
  // Read afresh each time: a test may replace the whole snapshot.
  const state = () => fake.core.snapshot;
  const settings = () => state().settings;
  const clone = (value) => JSON.parse(JSON.stringify(value));

  // The service: the ids registered now, and the combinations another program holds (id -> its text).
  const service = { registered: [], heldByOthers: new Map(), capturing: false };

  const MODIFIER_NAMES = {
    ALT: 'Alt',
    OPTION: 'Alt',
    CTRL: 'Ctrl',
    CONTROL: 'Ctrl',
    CMDORCTRL: 'Ctrl',
    CMDORCONTROL: 'Ctrl',
    COMMANDORCTRL: 'Ctrl',
    COMMANDORCONTROL: 'Ctrl',
    SHIFT: 'Shift',
    SUPER: 'Win',
    CMD: 'Win',
    COMMAND: 'Win',
  };
  const MODIFIER_ORDER = ['Ctrl', 'Alt', 'Shift', 'Win'];
  const range = (prefix, from, to) => Array.from({ length: to - from + 1 }, (_, i) => `${prefix}${from + i}`);
  const KEY_CODES = [
    ...[...'ABCDEFGHIJKLMNOPQRSTUVWXYZ'].map((letter) => `Key${letter}`),
    ...range('Digit', 0, 9),
    ...range('F', 1, 24),
    ...['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight'],
    ...range('Numpad', 0, 9),
    ...['NumpadAdd', 'NumpadSubtract', 'NumpadMultiply', 'NumpadDivide', 'NumpadDecimal', 'NumpadEnter'],
    ...['NumpadEqual', 'Space', 'Enter', 'Escape', 'Backspace', 'Tab', 'Delete', 'Insert', 'Home', 'End'],
    ...['PageUp', 'PageDown', 'CapsLock', 'NumLock', 'ScrollLock', 'PrintScreen', 'Pause', 'ContextMenu'],
    ...['Backquote', 'Minus', 'Equal', 'BracketLeft', 'BracketRight', 'Backslash', 'IntlBackslash'],
    ...['Semicolon', 'Quote', 'Comma', 'Period', 'Slash', 'AudioVolumeUp', 'AudioVolumeDown'],
    ...['AudioVolumeMute', 'MediaPlayPause', 'MediaStop', 'MediaTrackNext', 'MediaTrackPrevious'],
  ];

  function findKey(name) {
    if (/^[a-z]$/i.test(name)) return `Key${name.toUpperCase()}`;
    if (/^[0-9]$/.test(name)) return `Digit${name}`;
    return KEY_CODES.find((code) => code.toLowerCase() === name.toLowerCase());
  }

  // The service's parser: modifiers first, then exactly one key; the id names the combination.
  function parseAccelerator(text) {
    const badFormat = `Invalid hotkey format: "${text}", an hotkey should have the modifiers first and only one main key, for example: "Shift + Alt + K"`;
    const unknownKey = (piece) => `Unknown key "${piece}" in hotkey`;
    const pieces = text.split('+');
    if (pieces.length === 1) {
      const key = findKey(text);
      if (!key) throw unknownKey(text);
      return { modifiers: [], id: key };
    }
    const modifiers = new Set();
    let key = null;
    for (const raw of pieces) {
      const piece = raw.trim();
      if (piece === '') throw `Found empty token while parsing hotkey: ${text}`;
      const modifier = MODIFIER_NAMES[piece.toUpperCase()];
      if (key !== null) throw badFormat;
      if (modifier) {
        modifiers.add(modifier);
        continue;
      }
      key = findKey(piece);
      if (!key) throw unknownKey(piece);
    }
    if (key === null) throw badFormat;
    const ordered = MODIFIER_ORDER.filter((name) => modifiers.has(name));
    return { modifiers: ordered, id: [...ordered, key].join('+') };
  }

  function validateBindings(bindings) {
    if (bindings.step < 1 || bindings.step > 20) throw '快捷鍵步進必須介於 1 到 20%';
    const candidates = ['increase', 'decrease', 'restore', 'cycle_scene', 'restore_color'];
    const seen = new Set();
    const parsed = [];
    for (const action of candidates) {
      const text = bindings[action];
      if (text === null) continue;
      let shortcut;
      try {
        shortcut = parseAccelerator(text);
      } catch (error) {
        throw `無效的快捷鍵 ${text}：${error}`;
      }
      if (!shortcut.modifiers.some((name) => name !== 'Shift')) {
        throw '快捷鍵至少須包含 Ctrl、Alt 或 Win，避免攔截一般輸入';
      }
      if (seen.has(shortcut.id)) throw '不同動作不能使用相同快捷鍵';
      seen.add(shortcut.id);
      parsed.push(shortcut.id);
    }
    return parsed;
  }

  // Never leaves part of a set registered.
  function registerShortcuts(enabled, bindings) {
    const ids = validateBindings(bindings);
    service.registered = [];
    if (!enabled) return;
    for (const id of ids) {
      if (service.heldByOthers.has(id)) {
        service.registered = [];
        throw `快捷鍵無法註冊，可能已被其他程式使用：${service.heldByOthers.get(id)}`;
      }
      service.registered.push(id);
    }
  }

  // The JSON reader's words for a value it refuses.
  function described(value) {
    if (value === null) return 'null';
    if (typeof value === 'boolean') return `boolean \`${value}\``;
    if (typeof value === 'number') return Number.isInteger(value) ? `integer \`${value}\`` : `floating point \`${value}\``;
    if (typeof value === 'string') return `string ${JSON.stringify(value)}`;
    return Array.isArray(value) ? 'sequence' : 'map';
  }
  const invalidType = (value, expected) => `invalid type: ${described(value)}, expected ${expected}`;
  const invalidArgs = (key, command, detail) => `invalid args \`${key}\` for command \`${command}\`: ${detail}`;

  function requiredBool(args, key, command) {
    if (!Object.hasOwn(args, key)) throw invalidArgs(key, command, `command ${command} missing required key ${key}`);
    if (typeof args[key] !== 'boolean') throw invalidArgs(key, command, invalidType(args[key], 'a boolean'));
    return args[key];
  }

  const TEXT_FIELDS = ['increase', 'decrease', 'restore', 'cycle_scene'];
  const OPTIONAL_FIELDS = ['restore_color', 'target'];
  const DEFAULT_BINDINGS = {
    restore_color: null,
    increase: 'Ctrl+Alt+ArrowUp',
    decrease: 'Ctrl+Alt+ArrowDown',
    restore: 'Ctrl+Alt+Digit0',
    cycle_scene: 'Ctrl+Alt+KeyS',
    step: 5,
    target: null,
  };

  // The object form the page sends; the core also reads an array form, which no page sends.
  function readBindings(value) {
    if (typeof value !== 'object' || value === null || Array.isArray(value)) {
      throw invalidType(value, 'struct Bindings');
    }
    const bindings = { ...DEFAULT_BINDINGS };
    for (const [key, field] of Object.entries(value)) {
      if (!Object.hasOwn(bindings, key)) continue;
      if (TEXT_FIELDS.includes(key) && typeof field !== 'string') throw invalidType(field, 'a string');
      if (OPTIONAL_FIELDS.includes(key) && field !== null && typeof field !== 'string') {
        throw invalidType(field, 'a string');
      }
      if (key === 'step') {
        if (Number.isInteger(field) && field < 0) throw `invalid value: ${described(field)}, expected u32`;
        if (!Number.isInteger(field) || field > 4294967295) throw invalidType(field, 'u32');
      }
      bindings[key] = field;
    }
    return bindings;
  }

  function setShortcuts(args) {
    const enabled = requiredBool(args, 'enabled', 'set_shortcuts');
    let given = null;
    if (args.bindings !== undefined && args.bindings !== null) {
      try {
        given = readBindings(args.bindings);
      } catch (detail) {
        throw invalidArgs('bindings', 'set_shortcuts', detail);
      }
    }
    const old = { enabled: settings().shortcuts_enabled, bindings: clone(settings().bindings) };
    const bindings = given ?? clone(old.bindings);
    validateBindings(bindings);
    try {
      registerShortcuts(enabled, bindings);
    } catch (failed) {
      let message = failed;
      try {
        registerShortcuts(old.enabled, old.bindings);
      } catch (alsoFailed) {
        message = `${failed}；舊快捷鍵亦無法恢復：${alsoFailed}`;
      }
      state().shortcuts_error = message;
      throw message;
    }
    if (state().storage_error) {
      try {
        registerShortcuts(old.enabled, old.bindings);
      } catch {
        // Not reported: the refused save is what the caller learns.
      }
      throw state().storage_error;
    }
    settings().shortcuts_enabled = enabled;
    settings().bindings = bindings;
    state().shortcuts_error = null;
    return null;
  }

  function captureShortcuts(args) {
    if (requiredBool(args, 'suspended', 'capture_shortcuts')) {
      service.registered = [];
      service.capturing = true;
      return null;
    }
    let outcome = null;
    try {
      registerShortcuts(settings().shortcuts_enabled, settings().bindings);
    } catch (failed) {
      outcome = failed;
    }
    state().shortcuts_error = outcome;
    service.capturing = false;
    if (outcome !== null) throw outcome;
    return null;
  }

  function osdEnabledArgument(command) {
    let detail = null;
    if (!Object.hasOwn(command, 'enabled')) detail = 'missing field `enabled`';
    else if (typeof command.enabled !== 'boolean') detail = invalidType(command.enabled, 'a boolean');
    if (detail !== null) throw invalidArgs('command', 'automation_command', detail);
    return command.enabled;
  }

  function setOsd(command) {
    const enabled = osdEnabledArgument(command);
    if (state().storage_error) throw state().storage_error;
    settings().osd_enabled = enabled;
    if (!enabled) state().osd = null;
    return null;
  }

  function previewOsd() {
    if (!settings().osd_enabled) throw '請先啟用亮度浮層';
    const changes = fake.core.monitors
      .filter((monitor) => monitor.brightness !== null)
      .map((monitor) => ({ name: monitor.name, percent: state().brightness[monitor.id] ?? monitor.brightness }));
    if (changes.length > 0) {
      const sequence = (state().osd?.sequence ?? 0) + 1;
      state().osd = { sequence, title: '亮度浮層預覽', changes, message: null };
    }
    return null;
  }

  // The other kinds belong to the scene, sync and schedule commands of the fake shell.
  const OSD_KINDS = { set_osd: setOsd, preview_osd: previewOsd };
  const otherKinds = fake.handlers.automation_command;
  fake.handlers.automation_command = (args) => {
    const run = OSD_KINDS[args?.command?.kind];
    if (run) return run(args.command);
    if (otherKinds) return otherKinds(args);
    throw `fake core: automation_command ${JSON.stringify(args?.command?.kind)} is not modelled`;
  };
  fake.handlers.set_shortcuts = setShortcuts;
  fake.handlers.capture_shortcuts = captureShortcuts;

  for (const [text, reason] of Object.entries(config.heldByOthers ?? {})) {
    service.heldByOthers.set(parseAccelerator(text).id, reason);
  }
  try {
    registerShortcuts(settings().shortcuts_enabled, settings().bindings);
  } catch {
    // As at start-up: the snapshot's own shortcuts_error says what went wrong.
  }
  fake.shortcuts = {
    registered: () => [...service.registered],
    capturing: () => service.capturing,
  };
}
