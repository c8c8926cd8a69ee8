// How accelerators read in the settings window's summary line.

export function shortKeyText(accelerator) {
  return accelerator.replaceAll('Key', '').replaceAll('Digit', '').replace('ArrowUp', '↑').replace('ArrowDown', '↓');
}

export function shortcutSummary(bindings) {
  const key = (name) => shortKeyText(bindings[name]);
  return `${key('increase')}／${key('decrease')}：±${bindings.step}% · ${key('restore')}：恢復預設 · ${key('cycle_scene')}：切換情境`;
}
