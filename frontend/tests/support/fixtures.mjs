// The core's records for the page tests, in the JSON forms the core writes.

export const DELL = '\\\\.\\DISPLAY1:0';
export const LG = '\\\\.\\DISPLAY2:0';
export const PANEL = '\\\\.\\DISPLAY3:0';

export function details(overrides = {}) {
  return {
    persistent_id: null,
    model: null,
    manufacturer_code: null,
    connection: null,
    refresh_hz: null,
    resolution: null,
    note: null,
    ...overrides,
  };
}

export function monitorEntry(overrides = {}) {
  return {
    id: DELL,
    name: 'DELL U2720Q',
    brightness: 60,
    input_source: 15,
    error: null,
    device: '\\\\.\\DISPLAY1',
    number: 1,
    primary: false,
    position: [0, 0],
    desktop_size: [3840, 2160],
    details: details(),
    ...overrides,
  };
}

export function threeMonitors() {
  return [
    monitorEntry({
      primary: true,
      details: details({
        persistent_id: 'DEL-A0B1-1234',
        model: 'U2720Q',
        manufacturer_code: 'DEL',
        connection: 'DisplayPort',
        refresh_hz: 59.951,
        resolution: [3840, 2160],
      }),
    }),
    monitorEntry({
      id: LG,
      name: 'LG 27GL850',
      brightness: 35,
      input_source: null,
      device: '\\\\.\\DISPLAY2',
      number: 2,
      position: [-1920, 0],
      desktop_size: [1920, 1080],
      details: details({
        persistent_id: 'GSM-5B7F-77',
        model: '27GL850',
        manufacturer_code: 'GSM',
        connection: 'HDMI',
        refresh_hz: 144.0,
        resolution: [2560, 1440],
      }),
    }),
    monitorEntry({
      id: PANEL,
      name: '內建顯示器',
      brightness: null,
      input_source: null,
      device: '\\\\.\\DISPLAY3',
      number: 3,
      position: [3840, 0],
      desktop_size: [1920, 1200],
      details: details({ note: '筆電內建面板不經由 DDC/CI 調整' }),
    }),
  ];
}

export function defaultBindings(overrides = {}) {
  return {
    restore_color: null,
    increase: 'Ctrl+Alt+ArrowUp',
    decrease: 'Ctrl+Alt+ArrowDown',
    restore: 'Ctrl+Alt+Digit0',
    cycle_scene: 'Ctrl+Alt+KeyS',
    step: 5,
    target: null,
    ...overrides,
  };
}

export function settings(overrides = {}) {
  return {
    color_baselines: {},
    appearance: 'dark',
    profiles: {
      'DEL-A0B1-1234': { name: 'DELL U2720Q', percent: 70, auto_restore: true, input_source: 15 },
      'GSM-5B7F-77': { name: 'LG 27GL850', percent: 40, auto_restore: false, input_source: null },
    },
    shortcuts_enabled: true,
    bindings: defaultBindings(),
    scenes: [],
    schedules: [],
    sync: { enabled: false, mode: 'relative', members: [] },
    osd_enabled: true,
    ...overrides,
  };
}

export function snapshot(overrides = {}) {
  return {
    settings: settings(),
    shortcuts_error: null,
    storage_error: null,
    last_action: null,
    monitor_errors: {},
    brightness: { [DELL]: 60, [LG]: 35 },
    osd: null,
    active_scene: null,
    pending_scheduled_displays: 0,
    ...overrides,
  };
}

export function scene(overrides = {}) {
  return {
    id: '1765843200000-0',
    name: '工作',
    targets: {
      'DEL-A0B1-1234': { name: 'DELL U2720Q', percent: 70, input_source: 15 },
      'GSM-5B7F-77': { name: 'LG 27GL850', percent: 45, input_source: null },
    },
    ...overrides,
  };
}

export function schedule(overrides = {}) {
  return { id: '1765843200000-1', scene_id: '1765843200000-0', time: '08:30', days: [0, 1, 2, 3, 4], enabled: true, ...overrides };
}

// One row of get_color_monitors.
export function colorRow(overrides = {}) {
  return {
    id: DELL,
    name: 'DELL U2720Q',
    current: 6500,
    options: [4000, 5000],
    original: null,
    input_source: 15,
    error: null,
    ...overrides,
  };
}
