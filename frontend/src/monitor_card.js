// One monitor's card in the settings window: details, brightness slider, saved default, automatic restore.
import { failureText, invokeCommand } from './bridge.js';
import { actionButton, errorLine, infoNote, makeElement, statusLine, toggleField, withClass } from './dom.js';
import { wireSliderDrag } from './slider_drag.js';

const UNKNOWN = '無法取得';
const NO_DDC_HINT = '請在螢幕選單開啟 DDC/CI，並確認連接方式支援。';
const AUTO_RESTORE_NOTE = '重新連接或外部亮度改變後，每 5 秒檢查並恢復。Sorivane 的臨時調整會保留。';
const NO_INPUT_SOURCE_NOTE =
  '此螢幕未回報輸入來源。若切換器保持兩端 DDC 控制通道，自動恢復可能影響另一台電腦；此時請關閉自動恢復，改用快捷鍵。';
const NO_STABLE_KEY_NOTE = '系統未提供唯一識別，無法儲存此螢幕的預設值。';

// 59.951 -> "59.95", 60.0 -> "60".
export function formatRefreshRate(hz) {
  return String(Number(hz.toFixed(2)));
}

function orUnknown(value, format = (v) => v) {
  return value === null || value === undefined ? UNKNOWN : format(value);
}

function specRows(entry) {
  const details = entry.details;
  return [
    ['解析度', orUnknown(details.resolution, ([w, h]) => `${w} × ${h}`)],
    ['更新率', orUnknown(details.refresh_hz, (hz) => `${formatRefreshRate(hz)} Hz`)],
    ['連接方式', orUnknown(details.connection)],
    ['廠商代碼', orUnknown(details.manufacturer_code)],
    ['桌面位置', `X ${entry.position[0]} · Y ${entry.position[1]}`],
    ['顯示器', `螢幕 ${entry.number}`],
  ];
}

function metaText(entry) {
  const primary = entry.primary ? ' · 主螢幕' : '';
  const control = entry.brightness === null ? '亮度無法控制' : 'DDC/CI 已連線';
  return `DISPLAY ${entry.number}${primary} · ${control}`;
}

function buildTop(entry, identifyLine) {
  const top = withClass(makeElement('div'), 'monitor-top');
  const heading = makeElement('div');
  heading.append(makeElement('h3', entry.name), withClass(makeElement('p', metaText(entry)), 'meta'));
  const identify = withClass(
    actionButton('識別螢幕', async () => {
      identify.disabled = true;
      identifyLine.textContent = '';
      try {
        await invokeCommand('identify_monitor', { id: entry.id });
      } catch (failure) {
        identifyLine.textContent = failureText(failure);
      }
      identify.disabled = false;
    }),
    'identify',
  );
  identify.setAttribute('aria-label', `識別螢幕 ${entry.number} ${entry.name}`);
  top.append(heading, identify);
  return top;
}

function buildSpecs(entry) {
  const specs = withClass(makeElement('dl'), 'specs');
  for (const [label, value] of specRows(entry)) {
    const row = makeElement('div');
    row.append(makeElement('dt', label), makeElement('dd', value));
    specs.append(row);
  }
  return specs;
}

export function setSliderLevel(slider, level) {
  slider.monitor.brightness = level;
  slider.input.value = String(level);
  slider.output.textContent = `${level}%`;
}

// A disabled control loses the focus, and the keys the user goes on pressing would reach the page body; the
// slider takes the focus back when it is enabled again, unless the user has put the focus elsewhere meanwhile, a
// click on what takes no focus included.
function disableSlider(input) {
  const hadFocus = document.activeElement === input;
  let clicked = false;
  const noteClick = () => { clicked = true; };
  document.addEventListener('pointerdown', noteClick, { capture: true, once: true });
  input.disabled = true;
  return () => {
    document.removeEventListener('pointerdown', noteClick, { capture: true });
    input.disabled = false;
    const focusIsNowhere = document.activeElement === null || document.activeElement === document.body;
    if (hadFocus && !clicked && focusIsNowhere) input.focus();
  };
}

function buildSliderRow(entry, slider, line, host) {
  const row = withClass(makeElement('div'), 'slider-row');
  const input = makeElement('input');
  Object.assign(input, { type: 'range', min: '0', max: '100', step: '1' });
  input.value = String(entry.brightness);
  input.setAttribute('aria-label', `${entry.name} 亮度`);
  const output = makeElement('output', `${entry.brightness}%`);
  row.append(input, output);
  Object.assign(slider, { input, output, monitor: entry, dragging: false });

  wireSliderDrag(slider, {
    holdOn: ['pointerdown', 'input'],
    releaseOn: ['pointerup', 'pointercancel', 'blur'],
    onChange: async () => {
      const enableSlider = disableSlider(input);
      host.adjustStarted();
      line.textContent = '正在調整…';
      try {
        setSliderLevel(slider, await invokeCommand('set_brightness', { id: entry.id, percent: Number(input.value) }));
        line.textContent = '';
      } catch (failure) {
        setSliderLevel(slider, slider.monitor.brightness);
        line.textContent = failureText(failure);
      }
      enableSlider();
      host.adjustEnded();
    },
  });
  return row;
}

function buildPresets(entry, slider, line, host) {
  const key = entry.details.persistent_id || null;
  const profile = key === null ? null : (host.profiles()[key] ?? null);
  const presets = withClass(makeElement('section'), 'presets');
  const summary = profile ? `預設亮度 ${profile.percent}%` : '尚未儲存預設亮度';
  presets.append(withClass(makeElement('p', summary), 'preset-summary'));

  const actions = withClass(makeElement('div'), 'preset-actions');
  const resetButtons = () => {
    save.disabled = key === null;
    restore.disabled = profile === null;
  };
  const runPresetAction = async (command) => {
    save.disabled = true;
    restore.disabled = true;
    const enableSlider = disableSlider(slider.input);
    line.textContent = '處理中…';
    try {
      await invokeCommand(command, { id: entry.id });
      host.reload();
    } catch (failure) {
      line.textContent = failureText(failure);
    }
    resetButtons();
    enableSlider();
  };
  const save = actionButton('將目前亮度存為預設', () => runPresetAction('save_default'));
  const restore = actionButton('恢復預設', () => runPresetAction('restore_default'));
  resetButtons();
  actions.append(save, restore);
  presets.append(actions);

  if (key === null) {
    presets.append(infoNote(NO_STABLE_KEY_NOTE));
  } else if (profile) {
    presets.append(buildAutoRestore(key, profile, line, host));
    presets.append(infoNote(AUTO_RESTORE_NOTE));
    if (profile.input_source === null) presets.append(infoNote(NO_INPUT_SOURCE_NOTE));
    host.registerAutoRestoreLine(key, errorLine(presets));
  }
  return presets;
}

function buildAutoRestore(key, profile, line, host) {
  const { label, checkbox } = toggleField('自動恢復預設亮度', profile.auto_restore === true);
  checkbox.addEventListener('change', async () => {
    checkbox.disabled = true;
    try {
      await invokeCommand('set_auto_restore', { key, enabled: checkbox.checked });
      host.reload();
    } catch (failure) {
      checkbox.checked = !checkbox.checked;
      line.textContent = failureText(failure);
    }
    checkbox.disabled = false;
  });
  return label;
}

// `host` is the settings window's side of a card: the profiles of the last snapshot, the registries of
// sliders and auto-restore lines, the refresh-button guard and the reload after a successful change.
export function buildMonitorCard(entry, host) {
  const card = withClass(makeElement('article'), 'monitor');
  const identifyLine = statusLine();
  card.append(buildTop(entry, identifyLine), buildSpecs(entry), identifyLine);
  if (entry.details.note) card.append(infoNote(entry.details.note));
  if (entry.brightness === null) {
    card.append(withClass(makeElement('p', entry.error ?? NO_DDC_HINT), 'error'));
    return card;
  }
  const slider = {};
  const line = statusLine();
  card.append(buildSliderRow(entry, slider, line, host), line, buildPresets(entry, slider, line, host));
  host.registerSlider(entry.id, slider);
  return card;
}
