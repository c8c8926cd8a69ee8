// How accelerators read in the settings window's summary line.

export function shortKeyText(accelerator) {
  return accelerator.replaceAll('Key', '').replaceAll('Digit', '').replace('ArrowUp', '↑').replace('ArrowDown', '↓');
}

export function shortcutSummary(bindings) {
  const key = (name) => shortKeyText(bindings[name]);
  return `${key('increase')}／${key('decrease')}：±${bindings.step}% · ${key('restore')}：恢復預設 · ${key('cycle_scene')}：切換情境`;
}

// Held modifiers in the fixed order of the accelerator form; metaKey is the Windows key.
const HELD_MODIFIERS = [
  ['ctrlKey', 'Ctrl'],
  ['altKey', 'Alt'],
  ['shiftKey', 'Shift'],
  ['metaKey', 'Super'],
];

// A key press as the accelerator text the core parses: Ctrl+Alt and S give "Ctrl+Alt+KeyS".
export function shortcutFromKeyEvent(event) {
  const held = HELD_MODIFIERS.filter(([flag]) => event[flag]).map(([, name]) => name);
  return [...held, event.code].join('+');
}
