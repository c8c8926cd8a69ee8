// Runs inside the page, before the module: the shell's bridge object backed by a small scripted core that
// answers in the core's JSON forms, records every call, fails or holds calls on demand and emits events.
export function installFakeShell(config) {
  const clone = (value) => (value === undefined ? null : JSON.parse(JSON.stringify(value)));
  const core = {
    monitors: clone(config.monitors),
    snapshot: clone(config.snapshot),
    colorRows: clone(config.colorRows) ?? [],
    version: config.version,
    osd: clone(config.osd),
  };
  const calls = [];
  const failures = { ...config.failures };
  const holds = new Set(config.holds);
  const pending = [];
  const callbacks = new Map();
  const listeners = [];
  let nextCallback = 1;
  let nextListener = 1;

  const EVENT_WINDOWS = ['brightness-osd', 'identify-*', 'main', 'quick-panel'];
  const GRANTS = {
    'shell:app_version': ['main'],
    'shell:event_listen': EVENT_WINDOWS,
    'shell:event_unlisten': EVENT_WINDOWS,
  };
  const granted = (command) =>
    (GRANTS[command] ?? []).some((pattern) =>
      pattern.endsWith('*') ? config.label.startsWith(pattern.slice(0, -1)) : pattern === config.label,
    );

  const monitor = (id) => core.monitors.find((entry) => entry.id === id);
  const profileOf = (id) => {
    const key = monitor(id)?.details.persistent_id;
    return key ? core.snapshot.settings.profiles[key] : undefined;
  };
  const wholeNumber = (value, name) => {
    if (!Number.isInteger(value) || value < 0) throw `invalid args \`${name}\`: expected a whole number`;
    return value;
  };
  const text = (value, name) => {
    if (typeof value !== 'string') throw `invalid args \`${name}\`: expected a string`;
    return value;
  };
  const bool = (value, name) => {
    if (typeof value !== 'boolean') throw `invalid args \`${name}\`: expected a boolean`;
    return value;
  };

  // `step` (the notches of a wheel step) matters only to a monitor coarser than 1 %; the fake's monitors are not.
  const setLevel = (removedText) => ({ id, percent, step }) => {
    text(id, 'id');
    wholeNumber(percent, 'percent');
    if (step !== undefined && step !== null && wholeNumber(step, 'step') === 0) throw '步進次數必須至少為 1';
    if (percent > 100) throw '亮度必須介於 0 到 100';
    if (!monitor(id)) throw removedText;
    core.snapshot.brightness[id] = percent;
    core.snapshot.active_scene = null;
    return percent;
  };

  const handlers = {
    list_monitors: () => core.monitors,
    quick_monitors: () => core.monitors,
    get_control_state: () => core.snapshot,
    set_brightness: setLevel('螢幕已移除'),
    set_brightness_single: setLevel('螢幕已移除，請重新偵測'),
    restore_defaults: ({ ids }) => {
      if (!Array.isArray(ids)) throw 'invalid args `ids`: expected an array';
      const report = { restored: 0, errors: [] };
      for (const id of ids) {
        const profile = profileOf(id);
        if (!profile) {
          report.errors.push(`${id}：未連接或尚未儲存預設`);
          continue;
        }
        core.snapshot.brightness[id] = profile.percent;
        report.restored += 1;
      }
      return report;
    },
    quick_panel_action: ({ action }) => {
      if (!['hide', 'settings', 'toggle'].includes(text(action, 'action'))) throw '未知的面板操作';
      return null;
    },
    save_default: ({ id }) => {
      const entry = monitor(text(id, 'id'));
      if (!entry) throw '螢幕已移除，請重新偵測';
      const key = entry.details.persistent_id;
      if (!key) throw '無法唯一識別此螢幕，不能儲存預設值';
      core.snapshot.settings.profiles[key] = {
        name: entry.name,
        percent: core.snapshot.brightness[id],
        auto_restore: true,
        input_source: entry.input_source,
      };
      return null;
    },
    restore_default: ({ id }) => {
      const profile = profileOf(text(id, 'id'));
      if (!profile) throw '請先儲存預設亮度';
      core.snapshot.brightness[id] = profile.percent;
      return profile.percent;
    },
    set_auto_restore: ({ key, enabled }) => {
      const profile = core.snapshot.settings.profiles[text(key, 'key')];
      if (!profile) throw '請先儲存此螢幕的預設亮度';
      profile.auto_restore = bool(enabled, 'enabled');
      return null;
    },
    identify_monitor: ({ id }) => {
      if (!monitor(text(id, 'id'))) throw '螢幕已移除，請重新偵測';
      return null;
    },
    get_color_monitors: () => core.colorRows,
    // The original is kept on a second switch; the baseline's key is the row id here.
    set_color_temperature: ({ id, kelvin }) => {
      const row = core.colorRows.find((entry) => entry.id === text(id, 'id'));
      if (!row) throw '螢幕已移除';
      if (!row.options.includes(wholeNumber(kelvin, 'kelvin'))) throw '此螢幕不支援選擇的暖色色溫';
      row.original ??= row.current;
      row.current = kelvin;
      const baseline = { name: row.name, kelvin: row.original, input_source: row.input_source };
      core.snapshot.settings.color_baselines[id] = baseline;
      return null;
    },
    restore_color_temperatures: () => {
      const saved = core.colorRows.filter((row) => row.original !== null);
      for (const row of saved) {
        row.current = row.original;
        row.original = null;
        delete core.snapshot.settings.color_baselines[row.id];
      }
      return { restored: saved.length, errors: [] };
    },
    open_night_light: () => null,
    get_osd_state: () => core.osd,
    get_appearance: () => core.snapshot.settings.appearance,
    set_appearance: ({ appearance }) => {
      if (!['system', 'light', 'dark'].includes(appearance)) throw 'invalid args `appearance`';
      core.snapshot.settings.appearance = appearance;
      return null;
    },
    'shell:app_version': () => core.version,
    'shell:event_listen': ({ event, target, handler }) => {
      if (target?.kind !== 'Any' || !callbacks.has(handler)) throw 'invalid listen arguments';
      const id = nextListener++;
      listeners.push({ event, id, handler });
      return id;
    },
    'shell:event_unlisten': ({ eventId }) => {
      const index = listeners.findIndex((listener) => listener.id === eventId);
      if (index >= 0) listeners.splice(index, 1);
      return null;
    },
  };

  function answer(command, args) {
    if (command.startsWith('shell:') && !granted(command)) {
      return Promise.reject(`${command} not allowed for window ${config.label}`);
    }
    if (Object.hasOwn(failures, command)) return Promise.reject(failures[command]);
    const handler = handlers[command];
    if (!handler) return Promise.reject(`command ${command} not found`);
    try {
      return Promise.resolve(clone(handler(args)));
    } catch (failure) {
      return Promise.reject(failure);
    }
  }

  window.__appShell = {
    invoke(command, args) {
      calls.push({ command, args: clone(args) });
      if (!holds.has(command)) return answer(command, args);
      return new Promise((resolve, reject) => pending.push({ command, args, resolve, reject }));
    },
    registerCallback(fn) {
      const id = nextCallback++;
      callbacks.set(id, fn);
      return id;
    },
    unregisterCallback(id) {
      callbacks.delete(id);
    },
    dispatch(id, event) {
      callbacks.get(id)?.(event);
    },
  };
  if (config.inside) window.__appShellInside = true;

  let focused = true;
  document.hasFocus = () => focused;

  window.__fake = {
    calls,
    core,
    handlers,
    listeners,
    fail: (command, text) => (failures[command] = text),
    pass: (command) => delete failures[command],
    hold: (command) => holds.add(command),
    unhold: (command) => holds.delete(command),
    pendingCount: (command) => pending.filter((call) => call.command === command).length,
    // Settles the oldest held call: with the given value or error, or as the core would answer.
    release(command, outcome = {}) {
      const index = pending.findIndex((call) => call.command === command);
      if (index < 0) throw new Error(`no held ${command}`);
      const [call] = pending.splice(index, 1);
      if ('error' in outcome) call.reject(outcome.error);
      else if ('value' in outcome) call.resolve(outcome.value);
      else answer(call.command, call.args).then(call.resolve, call.reject);
    },
    emit(event, payload) {
      for (const listener of listeners.filter((l) => l.event === event)) {
        window.__appShell.dispatch(listener.handler, { event, id: listener.id, payload: clone(payload) });
      }
    },
    setFocused: (value) => (focused = value),
    // More commands of the core, installed by later init scripts.
    extend: (more) => Object.assign(handlers, more),
  };
}
