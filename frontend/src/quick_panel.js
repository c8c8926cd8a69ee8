// The tray's quick panel: one slider per monitor, each with a send queue of its own, the mouse wheel, the
// two restore buttons, the scene buttons and the way to the full settings window.
import { failureText, invokeCommand, isInsideShell, listenEvent } from './bridge.js';
import { actionButton, makeElement, withClass } from './dom.js';
import { wireSliderDrag } from './slider_drag.js';

const POLL_INTERVAL_MS = 1500;
// The legacy wheelDelta counts 120 a notch in WebKit and Chromium alike, however many pixels the engine makes
// of one (WebKitGTK 64 in the quick panel, the Windows engine 100); a touchpad gives fractions of it.
const WHEEL_NOTCH = 120;
// An engine without it is read by its delta: 100 pixels a notch, lines and pages by the event's delta mode.
const NOTCH_PIXELS = 100;
const DELTA_PIXELS = [1, 40, 100];
const WHEEL_STEP = 5;
const FINE_WHEEL_STEP = 1;
const SLIDER_TITLE = '滾輪向上增加 5%，向下減少 5%；按住 Shift 微調 1%';
const COLOR_RESTORE_TITLE = '還原色溫';

const MARKUP = `
<header class="quick-heading">
  <div><h1>Sorivane</h1><p>快速調光</p></div>
  <button id="quick-close" type="button" aria-label="收起面板">×</button>
</header>
<main class="quick-content">
  <div class="quick-section"><h2>螢幕亮度</h2><button id="quick-refresh" type="button">重新偵測</button></div>
  <p id="quick-status" role="status" aria-live="polite"></p>
  <section id="quick-monitors"></section>
  <h2 class="quick-scene-title">切換情境</h2>
  <section id="quick-scenes" aria-label="情境"></section>
  <p id="quick-error" role="alert"></p>
</main>
<footer class="quick-footer"><span>DDC/CI · 獨立調整</span><button id="quick-settings" type="button">完整設定 ↗</button></footer>`;

function writeMarkup(app) {
  app.innerHTML = MARKUP.trim().replace(/>\s+</g, '><');
  const byId = (id) => app.querySelector(`#${id}`);
  const restoreButton = (id, text) => {
    const button = makeElement('button', text);
    button.type = 'button';
    button.id = id;
    button.disabled = true;
    return button;
  };
  const elements = {
    close: byId('quick-close'),
    refresh: byId('quick-refresh'),
    status: byId('quick-status'),
    restore: restoreButton('quick-restore', '恢復預設亮度'),
    restoreColor: restoreButton('quick-restore-color', '還原色溫，準備切換'),
    monitors: byId('quick-monitors'),
    scenes: byId('quick-scenes'),
    error: byId('quick-error'),
    settings: byId('quick-settings'),
  };
  elements.status.after(elements.restore, elements.restoreColor);
  return elements;
}

const hasLevel = (entry) => entry.brightness !== null && entry.brightness !== undefined;

// Two physical monitors on one desktop monitor share a number; later ones get a suffix so each label
// points at its own slider.
function sliderIds(monitors) {
  const seen = new Map();
  return monitors.map((entry) => {
    const count = (seen.get(entry.number) ?? 0) + 1;
    seen.set(entry.number, count);
    return count === 1 ? `quick-display-${entry.number}` : `quick-display-${entry.number}-${count}`;
  });
}

const clampPercent = (value) => Math.min(100, Math.max(0, value));

// How far the wheel turned toward the user, in wheelDelta units. Engines report a wheel turned with Shift held
// as a horizontal scroll.
function wheelTurn(event) {
  const sideways = event.shiftKey && event.deltaY === 0;
  const legacy = sideways ? event.wheelDeltaX : event.wheelDeltaY;
  if (legacy) return -legacy;
  const delta = sideways ? event.deltaX : event.deltaY;
  return (delta * (DELTA_PIXELS[event.deltaMode] ?? 1) * WHEEL_NOTCH) / NOTCH_PIXELS;
}

// The command's arguments for a queued level: a wheel step says how many notches it is, so that a coarse
// monitor moves by at least as many of its own steps; one turned back to none is a plain set.
function levelArguments(id, { percent, notches }) {
  return notches ? { id, percent, step: Math.abs(notches) } : { id, percent };
}

const isWheelStep = (level) => level?.notches !== undefined;

function setLevel(slider, percent) {
  slider.input.value = String(percent);
  slider.output.textContent = `${percent}%`;
}

function buildCard(entry, sliderId) {
  const card = withClass(makeElement('article'), 'quick-monitor');
  const label = makeElement('label');
  label.htmlFor = sliderId;
  const name = makeElement('span', entry.name);
  name.title = entry.name ?? '';
  const output = makeElement('output', hasLevel(entry) ? `${entry.brightness}%` : '無法控制');
  output.setAttribute('for', sliderId);
  label.append(withClass(makeElement('span', String(entry.number)), 'quick-number'), name, output);

  const input = makeElement('input');
  Object.assign(input, { type: 'range', min: '0', max: '100', step: '1', id: sliderId, title: SLIDER_TITLE });
  input.value = String(hasLevel(entry) ? entry.brightness : 0);
  input.disabled = !hasLevel(entry);
  card.append(label, input);
  if (typeof entry.error === 'string' && entry.error !== '') card.append(makeElement('p', entry.error));
  return { card, slider: { entry, input, output, busy: false, queued: null, dragging: false, wheel: 0 } };
}

function createPanel(elements) {
  const state = {
    loadingList: false,
    applyingScene: false,
    restoring: false,
    restoringColor: false,
    pendingColors: 0,
    restorableMonitors: [],
    monitorList: [],
    sliderMap: new Map(),
    scenesKey: '',
  };
  const sliders = () => [...state.sliderMap.values()];
  const showError = (failure) => (elements.error.textContent = failureText(failure));

  function updateQuickButtons() {
    const sliderActive = sliders().some((s) => s.busy || s.queued !== null || s.dragging);
    const blocked = state.restoring || state.loadingList || state.applyingScene || sliderActive;
    const { restore, restoreColor } = elements;
    const restorable = state.restorableMonitors.length > 0;
    restore.disabled = blocked || !restorable;
    restore.textContent = state.restoring && !state.restoringColor ? '正在恢復…' : '恢復預設亮度';
    restore.title = restorable ? '恢復已連線且已儲存預設的螢幕' : '請先在完整設定儲存螢幕的預設亮度';
    restoreColor.disabled = blocked || state.pendingColors === 0;
    restoreColor.textContent = state.restoringColor ? '正在還原色溫…' : '還原色溫，準備切換';
    restoreColor.setAttribute('aria-busy', String(state.restoringColor));
    restoreColor.title =
      state.pendingColors > 0 ? '還原完成後請手動切換；未完成的項目會保留原始設定' : '目前沒有待還原的色溫';
    elements.refresh.disabled = state.loadingList || state.restoring;
  }

  // A restore started elsewhere (a shortcut) is told by its notice, which only an event counts: the poll
  // would show the same notice again and again.
  function showColorRestoreNotice(osd) {
    if (!osd || osd.title !== COLOR_RESTORE_TITLE || typeof osd.message !== 'string' || osd.message === '') return;
    elements.status.textContent =
      state.pendingColors > 0 ? `仍有 ${state.pendingColors} 台色溫待還原，請確認後再切換。` : osd.message;
  }

  function renderScenes(snapshot, scenes) {
    elements.scenes.replaceChildren();
    if (scenes.length === 0) {
      elements.scenes.append(makeElement('p', '到完整設定儲存第一組情境。'));
      return;
    }
    for (const scene of scenes) {
      const button = actionButton(scene.name, () => applyScene(scene, snapshot));
      button.setAttribute('aria-pressed', String(scene.id === snapshot.active_scene));
      button.disabled = state.applyingScene || state.restoring;
      elements.scenes.append(button);
    }
  }

  function renderQuickState(snapshot, fromEvent = false) {
    const settings = snapshot.settings ?? {};
    const profiles = settings.profiles ?? {};
    state.pendingColors = Object.keys(settings.color_baselines ?? {}).length;
    if (fromEvent) showColorRestoreNotice(snapshot.osd);
    state.restorableMonitors = state.monitorList.filter((entry) => {
      const key = entry.details?.persistent_id;
      return hasLevel(entry) && typeof key === 'string' && key !== '' && Object.hasOwn(profiles, key);
    });
    updateQuickButtons();

    const levels = snapshot.brightness ?? {};
    for (const [id, slider] of state.sliderMap) {
      const idle = !slider.busy && slider.queued === null && !slider.dragging && !slider.input.disabled;
      if (idle && Object.hasOwn(levels, id)) setLevel(slider, levels[id]);
    }

    const scenes = Array.isArray(settings.scenes) ? settings.scenes : [];
    const key = JSON.stringify([scenes, snapshot.active_scene ?? null, state.applyingScene, state.restoring]);
    if (key === state.scenesKey) return;
    state.scenesKey = key;
    renderScenes(snapshot, scenes);
  }

  async function readQuickState() {
    renderQuickState(await invokeCommand('get_control_state', {}));
  }

  async function refreshQuickState() {
    try {
      await readQuickState();
    } catch (failure) {
      showError(failure);
    }
  }

  async function applyScene(scene, snapshot) {
    if (state.restoring || state.applyingScene) return;
    state.applyingScene = true;
    elements.error.textContent = '';
    renderQuickState(snapshot);
    try {
      await invokeCommand('automation_command', { command: { kind: 'apply_scene', id: scene.id } });
    } catch (failure) {
      showError(failure);
    }
    state.applyingScene = false;
    updateQuickButtons();
    await refreshQuickState();
  }

  // At most one request per monitor is in flight; values chosen meanwhile collapse into the newest. A queued
  // level is the percent and, for the wheel, `notches`: how many it turned since the level in flight, toward
  // the user positive. So each notch counts, also when several collapse into one.
  async function sendQueuedLevel(slider) {
    if (slider.busy || slider.queued === null) return;
    slider.busy = true;
    elements.error.textContent = '';
    updateQuickButtons();
    try {
      while (slider.queued !== null) {
        const level = slider.queued;
        slider.queued = null;
        const set = await invokeCommand('set_brightness_single', levelArguments(slider.entry.id, level));
        if (slider.queued === null && !slider.dragging) setLevel(slider, set);
        moveQueuedStep(slider, level.percent, set);
      }
    } catch (failure) {
      slider.queued = null;
      showError(failure);
    }
    slider.busy = false;
    updateQuickButtons();
    await refreshQuickState();
  }

  // A wheel step chosen while a level was in flight counted from the level asked for; a coarse monitor may
  // have taken another, and the step goes on from that one. The slider shows it, so that further notches count
  // from it too.
  function moveQueuedStep(slider, asked, set) {
    if (!isWheelStep(slider.queued)) return;
    slider.queued.percent = clampPercent(slider.queued.percent + set - asked);
    if (!slider.dragging) setLevel(slider, slider.queued.percent);
  }

  function queueLevel(slider, level) {
    slider.queued = level;
    sendQueuedLevel(slider);
  }

  function onWheel(slider, event) {
    const { input } = slider;
    const turn = wheelTurn(event);
    if (input.disabled || slider.dragging || event.ctrlKey || turn === 0) return;
    event.preventDefault();
    // A turn the other way starts the count afresh, so no leftover of the last direction swallows a notch.
    slider.wheel = Math.sign(turn) === Math.sign(slider.wheel) ? slider.wheel + turn : turn;
    const steps = Math.trunc(slider.wheel / WHEEL_NOTCH);
    if (steps === 0) return;
    slider.wheel -= steps * WHEEL_NOTCH;
    const current = Number(input.value);
    const next = clampPercent(current - steps * (event.shiftKey ? FINE_WHEEL_STEP : WHEEL_STEP));
    if (next === current) return;
    setLevel(slider, next);
    queueLevel(slider, { percent: next, notches: (slider.queued?.notches ?? 0) + steps });
  }

  function wireSlider(slider) {
    const { input } = slider;
    wireSliderDrag(slider, {
      holdOn: ['pointerdown'],
      releaseOn: ['pointerup', 'pointercancel'],
      onHoldChange: updateQuickButtons,
      onChange: () => queueLevel(slider, { percent: Number(input.value) }),
    });
    input.addEventListener('pointercancel', () => refreshQuickState());
    input.addEventListener('wheel', (event) => onWheel(slider, event), { passive: false });
  }

  function buildCards(monitors) {
    elements.monitors.replaceChildren();
    state.sliderMap.clear();
    const ids = sliderIds(monitors);
    monitors.forEach((entry, index) => {
      const { card, slider } = buildCard(entry, ids[index]);
      wireSlider(slider);
      state.sliderMap.set(entry.id, slider);
      elements.monitors.append(card);
    });
  }

  async function loadQuickMonitors(full = false) {
    // A queued value alone does not hold a load back; a send or a drag under way does.
    if (state.loadingList || state.restoring || sliders().some((s) => s.busy || s.dragging)) return;
    state.loadingList = true;
    elements.refresh.disabled = true;
    elements.status.textContent = '正在讀取螢幕…';
    elements.error.textContent = '';
    try {
      const monitors = await invokeCommand(full ? 'list_monitors' : 'quick_monitors', {});
      state.monitorList = monitors;
      buildCards(monitors);
      elements.status.textContent =
        monitors.length > 0
          ? `${monitors.length} 個螢幕 · 滑桿滾輪 ±5% · Shift ±1%`
          : '沒有偵測到螢幕，請確認連接後重新偵測。';
      await readQuickState();
    } catch (failure) {
      elements.status.textContent = '無法讀取螢幕';
      showError(failure);
    }
    state.loadingList = false;
    updateQuickButtons();
  }

  function colorRestoreStatus(restored, errors) {
    if (errors.length > 0) return `已還原 ${restored} 台色溫；有未完成項目，請先確認再切換。`;
    if (restored > 0) return `已確認還原 ${restored} 台色溫，可手動切換電腦。`;
    return '目前沒有待還原的色溫。';
  }

  async function runQuickRestore(color) {
    if ((color ? elements.restoreColor : elements.restore).disabled) return;
    state.restoringColor = color;
    state.restoring = true;
    elements.error.textContent = '';
    updateQuickButtons();
    for (const slider of sliders()) slider.input.disabled = true;
    await refreshQuickState();

    let restored = 0;
    let errors = [];
    try {
      const report = color
        ? await invokeCommand('restore_color_temperatures', {})
        : await invokeCommand('restore_defaults', { ids: state.restorableMonitors.map((entry) => entry.id) });
      restored = report?.restored ?? 0;
      errors = Array.isArray(report?.errors) ? report.errors : [];
    } catch (failure) {
      errors = [failureText(failure)];
    }

    state.restoring = false;
    state.restoringColor = false;
    for (const slider of sliders()) slider.input.disabled = !hasLevel(slider.entry);
    updateQuickButtons();
    await refreshQuickState();
    elements.status.textContent = color ? colorRestoreStatus(restored, errors) : `已恢復 ${restored} 個螢幕的預設亮度`;
    elements.error.textContent = errors.join('\n');
  }

  async function panelAction(action) {
    try {
      await invokeCommand('quick_panel_action', { action });
    } catch (failure) {
      showError(failure);
    }
  }

  return { state, renderQuickState, refreshQuickState, loadQuickMonitors, runQuickRestore, panelAction, showError };
}

export function mountQuickPanel(app) {
  document.body.classList.add('quick-panel');
  const elements = writeMarkup(app);
  const panel = createPanel(elements);
  elements.restore.addEventListener('click', () => panel.runQuickRestore(false));
  elements.restoreColor.addEventListener('click', () => panel.runQuickRestore(true));
  elements.settings.addEventListener('click', () => panel.panelAction('settings'));
  elements.close.addEventListener('click', () => panel.panelAction('hide'));
  // The panel takes Escape as its own: a key the page leaves unhandled goes back to the window, and the web view,
  // hidden by then, would hold it back and swallow the first key of the next opening in its place.
  document.addEventListener('keydown', (event) => {
    if (event.key !== 'Escape') return;
    event.preventDefault();
    panel.panelAction('hide');
  });
  elements.refresh.addEventListener('click', () => panel.loadQuickMonitors(true));
  if (isInsideShell()) {
    listenEvent('control-updated', (event) => panel.renderQuickState(event.payload, true)).catch(panel.showError);
    listenEvent('quick-panel-opened', () => panel.loadQuickMonitors()).catch(panel.showError);
  }
  panel.loadQuickMonitors();
  setInterval(() => {
    if (document.hasFocus() && !panel.state.loadingList) panel.refreshQuickState();
  }, POLL_INTERVAL_MS);
}
