// The feature panels of the settings window. They are rebuilt after every successful load; `reload` is what
// a panel runs after a successful change. The returned updater takes every snapshot the window shows.
import { runPanelAction } from './panel_action.js';
import { buildScenesPanel } from './scenes_panel.js';
import { buildSchedulesPanel } from './schedules_panel.js';
import { buildShortcutPanel } from './shortcut_panel.js';
import { buildSyncPanel } from './sync_panel.js';

// In display order. Each builder takes the panel context and returns its `details` and its updater.
const PANEL_BUILDERS = [buildScenesPanel, buildSyncPanel, buildSchedulesPanel, buildShortcutPanel];

const summaryOf = (details) => details.querySelector(':scope > summary')?.textContent ?? '';

// Which panels were open, nested ones too, keyed by summary text: a rebuilt panel has no other identity.
function readOpenStates(container) {
  return new Map([...container.querySelectorAll('details')].map((details) => [summaryOf(details), details.open]));
}

function restoreOpenStates(container, openStates) {
  for (const details of container.querySelectorAll('details')) {
    const summary = summaryOf(details);
    if (openStates.has(summary)) details.open = openStates.get(summary);
  }
}

export function buildFeaturePanels(container, snapshot, monitors, reload) {
  const openStates = readOpenStates(container);
  container.replaceChildren();
  let latest = snapshot;
  const context = {
    snapshot,
    monitors,
    latest: () => latest,
    reload,
    run: (scope, line, action) => runPanelAction(scope, line, action, reload),
  };
  const updaters = PANEL_BUILDERS.map((build) => {
    const { panel, update } = build(context);
    container.append(panel);
    return update;
  });
  restoreOpenStates(container, openStates);
  return (next) => {
    latest = next;
    for (const update of updaters) update(next);
  };
}
