// The settings window: monitor cards, the shortcut switch, the status lines and the panels around them.
import markPath from './sorivane-mark.svg';
import { mountAppearancePanel } from './appearance.js';
import { failureText, getAppVersion, invokeCommand, isInsideShell, listenEvent } from './bridge.js';
import { makeElement, withClass } from './dom.js';
import { buildFeaturePanels } from './feature_panels.js';
import { buildMonitorCard, setSliderLevel } from './monitor_card.js';
import { shortcutSummary } from './shortcut_text.js';
import { buildWarmPanel } from './warm_panel.js';

const POLL_INTERVAL_MS = 1500;
const NO_MONITORS = '未偵測到可列舉的實體螢幕。請確認連接後重新偵測。';

const MARKUP = `
<header>
  <img class="brand" alt="" width="44" height="44">
  <div><h1>Sorivane</h1><p>讓每一個螢幕，都剛剛好。</p></div>
  <button id="refresh" type="button">重新偵測</button>
</header>
<section class="intro"><span class="eyebrow">YOUR DISPLAYS</span><h2>螢幕亮度</h2><p>調整外接螢幕的實際背光亮度</p></section>
<section class="shortcut-panel">
  <label class="toggle"><input id="shortcuts" type="checkbox">啟用全域快捷鍵</label>
  <p id="shortcut-summary"></p>
  <p id="control-error" class="error" role="status"></p>
  <p id="last-action" role="status"></p>
</section>
<p id="status" role="status" aria-live="polite"></p>
<section id="monitors"></section>
<section id="features"></section>
<footer><span class="dot"></span> 關閉視窗後仍在系統匣運作<span class="hint">DDC/CI</span></footer>`;

// Fixed markup only; every text from the core is set later as text.
export function writeSettingsMarkup(app) {
  app.innerHTML = MARKUP.trim().replace(/>\s+</g, '><');
  app.querySelector('img.brand').src = new URL(markPath, import.meta.url).href;
  const byId = (id) => app.querySelector(`#${id}`);
  return {
    title: app.querySelector('h1'),
    refresh: byId('refresh'),
    shortcuts: byId('shortcuts'),
    shortcutSummary: byId('shortcut-summary'),
    controlError: byId('control-error'),
    lastAction: byId('last-action'),
    status: byId('status'),
    monitors: byId('monitors'),
    features: byId('features'),
    footer: app.querySelector('footer'),
  };
}

function createWindow(elements) {
  const state = {
    lastSnapshot: null,
    // The JSON of the snapshot the page shows, so a poll that brings nothing new touches nothing.
    shownSnapshotText: null,
    loading: false,
    polling: false,
    reloadPending: false,
    adjusting: 0,
    sliders: new Map(),
    autoRestoreLines: new Map(),
    updateFeatures: () => {},
    updateWarmth: () => {},
  };

  const updateRefresh = () => {
    elements.refresh.disabled = state.loading || state.adjusting > 0;
  };

  function renderControlState(snapshot) {
    state.lastSnapshot = snapshot;
    state.shownSnapshotText = JSON.stringify(snapshot);
    const settings = snapshot.settings;
    if (!elements.shortcuts.disabled) elements.shortcuts.checked = settings.shortcuts_enabled === true;
    elements.controlError.textContent = [snapshot.storage_error, snapshot.shortcuts_error]
      .filter((text) => typeof text === 'string' && text !== '')
      .join('；');
    elements.lastAction.textContent = snapshot.last_action ?? '';
    elements.shortcutSummary.textContent = shortcutSummary(settings.bindings);
    state.updateFeatures(snapshot);
    state.updateWarmth(snapshot);
    const levels = snapshot.brightness ?? {};
    for (const [id, slider] of state.sliders) {
      if (Object.hasOwn(levels, id) && !slider.input.disabled && !slider.dragging) setSliderLevel(slider, levels[id]);
    }
    const errors = snapshot.monitor_errors ?? {};
    for (const [key, line] of state.autoRestoreLines) line.textContent = errors[key] ?? '';
  }

  async function refreshControlState() {
    renderControlState(await invokeCommand('get_control_state', {}));
  }

  // What a card or panel runs after a successful change. A change that lands while a load runs may not be
  // in what that load read, so the load runs once more when it ends.
  function reloadAfterChange() {
    if (state.loading) {
      state.reloadPending = true;
      return Promise.resolve();
    }
    return loadMonitors();
  }

  const cardHost = {
    profiles: () => state.lastSnapshot?.settings.profiles ?? {},
    registerSlider: (id, slider) => state.sliders.set(id, slider),
    registerAutoRestoreLine: (key, line) => state.autoRestoreLines.set(key, line),
    adjustStarted: () => {
      state.adjusting += 1;
      updateRefresh();
    },
    adjustEnded: () => {
      state.adjusting -= 1;
      // A card may have set its slider itself; the next poll renders whatever it brings.
      state.shownSnapshotText = null;
      updateRefresh();
    },
    reload: reloadAfterChange,
  };

  async function loadMonitors() {
    if (state.loading) return;
    state.loading = true;
    updateRefresh();
    // The cards are built again from scratch; holding their height meanwhile keeps the page where the user
    // scrolled it instead of letting it jump to the top.
    elements.monitors.style.minHeight = `${elements.monitors.offsetHeight}px`;
    elements.monitors.replaceChildren();
    state.sliders.clear();
    state.autoRestoreLines.clear();
    elements.status.textContent = '正在讀取螢幕，請稍候…';
    try {
      const monitors = await invokeCommand('list_monitors', {});
      await refreshControlState();
      elements.status.textContent = monitors.length > 0 ? `偵測到 ${monitors.length} 個螢幕` : NO_MONITORS;
      for (const entry of monitors) elements.monitors.append(buildMonitorCard(entry, cardHost));
      state.updateFeatures = buildFeaturePanels(elements.features, state.lastSnapshot, monitors, reloadAfterChange);
      state.updateFeatures(state.lastSnapshot);
    } catch (failure) {
      elements.status.textContent = failureText(failure);
    }
    elements.monitors.style.minHeight = '';
    state.loading = false;
    updateRefresh();
    if (state.reloadPending) {
      state.reloadPending = false;
      await loadMonitors();
    }
  }

  async function switchShortcuts() {
    const box = elements.shortcuts;
    const enabled = box.checked;
    box.disabled = true;
    let failure = null;
    try {
      await invokeCommand('set_shortcuts', { enabled });
    } catch (error) {
      failure = failureText(error);
      box.checked = !enabled;
      elements.controlError.textContent = failure;
    }
    box.disabled = false;
    try {
      await refreshControlState();
    } catch {
      // Not shown: the switch's own failure, if any, stays in the line.
    }
    // A refused save leaves no error in the snapshot; the user still has to see why the switch flipped back.
    if (failure !== null && elements.controlError.textContent === '') elements.controlError.textContent = failure;
    // The line now holds more than the snapshot says; the next poll renders it as before.
    if (failure !== null) state.shownSnapshotText = null;
  }

  async function pollTick() {
    if (!isInsideShell() || !document.hasFocus() || state.loading || state.polling) return;
    state.polling = true;
    try {
      const snapshot = await invokeCommand('get_control_state', {});
      if (JSON.stringify(snapshot) !== state.shownSnapshotText) renderControlState(snapshot);
    } catch (failure) {
      elements.controlError.textContent = failureText(failure);
      state.shownSnapshotText = null;
    }
    state.polling = false;
  }

  return { state, renderControlState, refreshControlState, loadMonitors, switchShortcuts, pollTick };
}

function showVersion(title) {
  const badge = withClass(makeElement('span'), 'app-version');
  title.append(' ', badge);
  if (!isInsideShell()) return;
  getAppVersion().then(
    (version) => (badge.textContent = typeof version === 'string' && version !== '' ? `v${version}` : ''),
    () => (badge.textContent = '版本未知'),
  );
}

export function mountMainWindow(app, elements) {
  const settingsWindow = createWindow(elements);
  mountAppearancePanel(app);
  const warmth = makeElement('section');
  warmth.id = 'warmth';
  elements.footer.before(warmth);
  settingsWindow.state.updateWarmth = buildWarmPanel(warmth, settingsWindow.refreshControlState);
  showVersion(elements.title);
  if (isInsideShell()) {
    listenEvent('control-updated', (event) => settingsWindow.renderControlState(event.payload)).catch(() => {});
  }
  elements.refresh.addEventListener('click', () => settingsWindow.loadMonitors());
  elements.shortcuts.addEventListener('change', () => settingsWindow.switchShortcuts());
  settingsWindow.loadMonitors();
  setInterval(() => settingsWindow.pollTick(), POLL_INTERVAL_MS);
}
