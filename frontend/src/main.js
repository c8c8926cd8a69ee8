// The one script module of every window.
import './styles.css';
import { initAppearance } from './appearance.js';
import { isInsideShell } from './bridge.js';
import { installContextMenuRule } from './context_menu.js';
import { mountMainWindow, writeSettingsMarkup } from './main_window.js';
import { chooseMode } from './modes.js';
import { mountIdentifyOverlay, mountOsdOverlay } from './overlays.js';
import { mountQuickPanel } from './quick_panel.js';

initAppearance();
if (isInsideShell()) installContextMenuRule();

const app = document.getElementById('app');
const chosen = chooseMode(window.location.search);
const mounts = {
  quick: () => mountQuickPanel(app),
  osd: () => mountOsdOverlay(app),
  identify: () => mountIdentifyOverlay(app, chosen.number),
  settings: () => mountMainWindow(app, writeSettingsMarkup(app)),
};
mounts[chosen.mode]();
