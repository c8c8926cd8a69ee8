// The warm-colour panel of the settings window, built once and never rebuilt; the returned updater takes
// every snapshot. Probe, apply and restore exclude each other through one busy flag; Night Light does not.
import { failureText, invokeCommand } from './bridge.js';
import { actionButton, addOption, featurePanel, infoNote, makeElement, statusLine, withClass } from './dom.js';

const TEXTS = {
  summary: '暖色模式與切換電腦',
  intro: '手動套用螢幕硬體色溫；先保存原始設定，再啟用暖色。只提供螢幕回報支援的 4000K／5000K。',
  switching:
    '使用 HDMI 切換器前，先按「還原色溫，準備切換」，確認全部成功後再手動切換。直接切走可能來不及還原；退出程式也不會自動還原，切回 Windows 後不會自動追寫色溫。',
  probe: '偵測色溫支援',
  restore: '還原色溫，準備切換',
  nightLight: 'Windows 夜間光線設定',
  nightLightNote: '不支援硬體色溫時可使用 Windows 夜間光線。不建議與其他暖色效果同時套用，以免顏色過黃。',
  notProbed: '尚未偵測；不影響一般亮度控制。',
  probing: '正在讀取色溫支援，請稍候…',
  probed: (n) => `已偵測 ${n} 個螢幕；僅支援的選項可套用。`,
  noMonitors: '未偵測到螢幕。',
  probeFailed: '偵測失敗，可重新嘗試。',
  applying: '正在保存原始色溫並套用…',
  applied: '螢幕已確認暖色設定。切換電腦前請先還原。',
  applyFailed: '未確認完成；若原始色溫已保存，請先還原再切換電腦。',
  restoring: '正在還原原始色溫…',
  restoredWithErrors: (n) => `已確認還原 ${n} 台；仍有未完成項目，請先確認再切換。`,
  restored: (n) => `已確認還原 ${n} 台，現在可手動切換電腦。`,
  nothingToRestore: '目前沒有待還原的色溫。',
  restoreFailed: '未確認還原完成，請先確認再切換電腦。',
  restorePending: '還原完成後再手動切換電腦',
  restoreIdle: '目前沒有待還原的色溫',
  apply: '套用暖色',
  noInputSource: '螢幕未回報輸入來源，無法可靠辨識切換到另一台電腦；請務必在切換前還原。',
};

const PRESET_LABELS = new Map([
  [4000, '4000K · 偏暖'],
  [5000, '5000K · 柔和暖色'],
]);
const PREFERRED_PRESET = 5000;

function temperatureNote(row) {
  const current = row.current === null ? '未知／自訂' : `${row.current}K`;
  const original = row.original === null ? '' : ` · 原始色溫 ${row.original}K 已保存`;
  return `偵測時色溫：${current}${original}`;
}

function presetSelect(row) {
  const select = makeElement('select');
  select.setAttribute('aria-label', `${row.name} 暖色色溫`);
  for (const kelvin of row.options) addOption(select, PRESET_LABELS.get(kelvin) ?? `${kelvin}K`, String(kelvin));
  if (row.options.includes(PREFERRED_PRESET)) select.value = String(PREFERRED_PRESET);
  return select;
}

function restoreStatus(report) {
  if (report.errors.length > 0) return TEXTS.restoredWithErrors(report.restored);
  if (report.restored > 0) return TEXTS.restored(report.restored);
  return TEXTS.nothingToRestore;
}

function withId(element, id) {
  element.id = id;
  return element;
}

export function buildWarmPanel(section, refreshControlState) {
  const state = { busy: false, pending: 0 };
  const { details, body } = featurePanel(TEXTS.summary, false);
  const probe = withId(actionButton(TEXTS.probe, () => runProbe()), 'probe-colors');
  const restore = withId(actionButton(TEXTS.restore, () => runRestore()), 'restore-colors');
  restore.disabled = true;
  const actions = withClass(makeElement('div'), 'action-row');
  actions.append(probe, restore);
  const status = withId(makeElement('p', TEXTS.notProbed), 'color-status');
  status.setAttribute('role', 'status');
  status.setAttribute('aria-live', 'polite');
  const rows = withId(makeElement('section'), 'color-monitors');
  const error = withId(statusLine(), 'color-error');
  const nightLight = withId(actionButton(TEXTS.nightLight, () => openNightLight()), 'night-light');
  body.append(infoNote(TEXTS.intro), infoNote(TEXTS.switching), actions, status, rows, error, nightLight);
  body.append(infoNote(TEXTS.nightLightNote));
  section.append(details);

  function updateWarmControls() {
    probe.disabled = state.busy;
    restore.disabled = state.busy || state.pending === 0;
    restore.setAttribute('aria-busy', String(state.busy));
    restore.title = state.pending > 0 ? TEXTS.restorePending : TEXTS.restoreIdle;
    for (const button of section.querySelectorAll('[data-color-apply]')) {
      button.disabled = state.busy || button.dataset.unavailable === 'true';
    }
    for (const select of section.querySelectorAll('select')) select.disabled = state.busy || select.options.length === 0;
  }

  function buildRow(row) {
    const article = withClass(makeElement('article'), 'color-monitor');
    const select = presetSelect(row);
    const apply = actionButton(TEXTS.apply, () => runApply(row, select));
    apply.setAttribute('aria-label', `${row.name} 套用暖色`);
    apply.dataset.colorApply = '';
    apply.dataset.unavailable = String(row.options.length === 0);
    const controls = withClass(makeElement('div'), 'color-actions');
    controls.append(select, apply);
    article.append(makeElement('h3', row.name), infoNote(temperatureNote(row)), controls);
    if (row.error !== null) article.append(withClass(makeElement('p', row.error), 'error'));
    if (row.input_source === null) article.append(infoNote(TEXTS.noInputSource));
    return article;
  }

  async function listColorMonitors() {
    const list = await invokeCommand('get_color_monitors', {});
    rows.replaceChildren(...list.map(buildRow));
    updateWarmControls();
    return list.length;
  }

  // A refresh failure after a failed apply goes below the apply's text rather than over it.
  const addError = (text) => (error.textContent = [error.textContent, text].filter((t) => t !== '').join('\n'));

  // The one road of probe, apply and restore: busy for the work and the refresh after it.
  async function busyRun({ progress, failed, showRefreshFailure }, work) {
    state.busy = true;
    updateWarmControls();
    error.textContent = '';
    status.textContent = progress;
    try {
      await work();
    } catch (failure) {
      error.textContent = failureText(failure);
      status.textContent = failed;
    }
    try {
      await refreshControlState();
    } catch (failure) {
      if (showRefreshFailure) addError(failureText(failure));
    }
    state.busy = false;
    updateWarmControls();
  }

  function runProbe() {
    if (state.busy) return;
    busyRun({ progress: TEXTS.probing, failed: TEXTS.probeFailed }, async () => {
      const count = await listColorMonitors();
      status.textContent = count > 0 ? TEXTS.probed(count) : TEXTS.noMonitors;
    });
  }

  function runApply(row, select) {
    if (state.busy || select.options.length === 0) return;
    const kelvin = Number(select.value);
    busyRun({ progress: TEXTS.applying, failed: TEXTS.applyFailed, showRefreshFailure: true }, async () => {
      await invokeCommand('set_color_temperature', { id: row.id, kelvin });
      status.textContent = TEXTS.applied;
      await listColorMonitors();
    });
  }

  function runRestore() {
    if (state.busy || restore.disabled) return;
    busyRun({ progress: TEXTS.restoring, failed: TEXTS.restoreFailed }, async () => {
      const report = await invokeCommand('restore_color_temperatures', {});
      status.textContent = restoreStatus(report);
      error.textContent = report.errors.join('\n');
      await listColorMonitors();
    });
  }

  async function openNightLight() {
    try {
      await invokeCommand('open_night_light', {});
    } catch (failure) {
      error.textContent = failureText(failure);
    }
  }

  updateWarmControls();
  return (snapshot) => {
    state.pending = Object.keys(snapshot?.settings?.color_baselines ?? {}).length;
    updateWarmControls();
  };
}
