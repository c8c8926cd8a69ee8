// The shortcuts and OSD panel of the settings window: key recorders for the five shortcut actions, their
// step and target, saved together, and the OSD switch with its preview.
import { failureText, invokeCommand } from './bridge.js';
import {
  actionButton,
  addOption,
  featurePanel,
  formField,
  infoNote,
  makeElement,
  statusLine,
  toggleField,
  withClass,
} from './dom.js';
import { runPanelAction, sendAutomationCommand } from './panel_action.js';
import { shortcutFromKeyEvent } from './shortcut_text.js';

const SUMMARY = '自訂快捷鍵與亮度浮層';
// Binding key and caption, in the order the fields stand.
const RECORDERS = [
  ['increase', '增加亮度'],
  ['decrease', '降低亮度'],
  ['restore', '恢復預設'],
  ['cycle_scene', '循環切換情境'],
  ['restore_color', '還原色溫，準備切換（選填）'],
];
// The one optional shortcut: Backspace or Delete clears it.
const CLEARABLE = 'restore_color';
const CLEAR_KEYS = ['Backspace', 'Delete'];
// A modifier pressed on its own is no shortcut yet.
const MODIFIER_CODES = ['Control', 'Alt', 'Shift', 'Meta'];
const PREPARING = '正在準備錄製…';
const RECORDING = '按下組合鍵';
const NEEDS_MODIFIER = '請搭配 Ctrl、Alt 或 Win';
const TARGET_ALL = '全部螢幕／已啟用的同步群組';
const TARGET_CURSOR = '游標所在螢幕（單獨調整）';
const CURSOR = '@cursor';
const TARGET_MISSING = '未連接的指定螢幕';
const NOTES = {
  intro: '點選欄位後直接按組合鍵。重複、無效或被其他程式佔用的按鍵會顯示錯誤，並保留原本設定。',
  repeat:
    '長按增加／降低亮度快捷鍵可連續調整；放開主按鍵或必要的組合鍵即停止連發。每次幅度沿用上方設定；恢復預設與切換情境只觸發一次。',
  cursor: '選擇游標所在螢幕後，增加、降低及恢復預設只作用於按鍵當下游標所在的螢幕，不連動同步群組。循環情境仍套用整組情境。',
  color:
    '色溫還原快捷鍵預設未設定；可錄製組合鍵，或在該欄位按 Delete／Backspace 清除。它會還原所有待還原的色溫，不受亮度目標限制。',
};

const holdsCommandModifier = (event) => event.ctrlKey || event.altKey || event.metaKey;

// A read-only field that records one combination. It is armed only once the core has suspended the global
// shortcuts and the field still has the focus of that same visit, so a quick blur never leaves it armed.
function buildRecorder(key, value, line) {
  const input = withClass(makeElement('input'), 'key-recorder');
  input.type = 'text';
  input.readOnly = true;
  input.value = value ?? '';
  let armed = false;
  let visit = 0;

  input.addEventListener('focus', async () => {
    const thisVisit = ++visit;
    input.placeholder = PREPARING;
    try {
      await invokeCommand('capture_shortcuts', { suspended: true });
    } catch (failure) {
      line.textContent = failureText(failure);
      return;
    }
    if (thisVisit !== visit) return;
    armed = true;
    input.placeholder = RECORDING;
  });

  input.addEventListener('blur', () => {
    visit += 1;
    armed = false;
    invokeCommand('capture_shortcuts', { suspended: false }).catch((failure) => {
      line.textContent = failureText(failure);
    });
  });

  input.addEventListener('keydown', (event) => {
    if (event.key === 'Tab') return;
    event.preventDefault();
    if (event.key === 'Escape') {
      input.blur();
      return;
    }
    if (key === CLEARABLE && CLEAR_KEYS.includes(event.key) && !holdsCommandModifier(event)) {
      input.value = '';
      input.blur();
      return;
    }
    if (!armed || MODIFIER_CODES.some((prefix) => event.code.startsWith(prefix))) return;
    if (!holdsCommandModifier(event)) {
      line.textContent = NEEDS_MODIFIER;
      return;
    }
    input.value = shortcutFromKeyEvent(event);
    line.textContent = '';
    input.blur();
  });
  return input;
}

function buildTargetSelect(target, monitors) {
  const select = makeElement('select');
  addOption(select, TARGET_ALL, '');
  addOption(select, TARGET_CURSOR, CURSOR);
  const listed = new Set();
  for (const monitor of monitors) {
    const key = monitor.details.persistent_id;
    if (!key || listed.has(key)) continue;
    listed.add(key);
    addOption(select, monitor.name, key);
  }
  if (target && target !== CURSOR && !listed.has(target)) addOption(select, TARGET_MISSING, target);
  select.value = target ?? '';
  return select;
}

function buildStepInput(step) {
  const input = makeElement('input');
  input.type = 'number';
  input.min = '1';
  input.max = '20';
  input.required = true;
  input.value = String(step);
  return input;
}

// The seven keys of the saved bindings, in their written order.
function bindingsFromForm(recorders, stepInput, targetSelect) {
  const restoreColor = recorders.restore_color.value.trim();
  return {
    restore_color: restoreColor === '' ? null : restoreColor,
    increase: recorders.increase.value,
    decrease: recorders.decrease.value,
    restore: recorders.restore.value,
    cycle_scene: recorders.cycle_scene.value,
    step: Number(stepInput.value),
    target: targetSelect.value === '' ? null : targetSelect.value,
  };
}

// The recorders, step and target, saved together; `enabledNow` gives the switch state the core last reported.
function buildShortcutForm(bindings, monitors, errors, enabledNow, reload) {
  const form = makeElement('form');
  const recorders = {};
  for (const [key, caption] of RECORDERS) {
    recorders[key] = buildRecorder(key, bindings[key], errors);
    form.append(formField(caption, recorders[key]));
  }
  const stepInput = buildStepInput(bindings.step);
  const targetSelect = buildTargetSelect(bindings.target, monitors);
  const save = makeElement('button', '儲存快捷鍵');
  save.type = 'submit';
  form.append(
    formField('每次調整幅度（%）', stepInput),
    formField('亮度快捷鍵控制對象', targetSelect),
    save,
    infoNote(NOTES.repeat),
    infoNote(NOTES.cursor),
    errors,
  );
  form.addEventListener('submit', (event) => {
    event.preventDefault();
    const args = { enabled: enabledNow(), bindings: bindingsFromForm(recorders, stepInput, targetSelect) };
    runPanelAction(form, errors, () => invokeCommand('set_shortcuts', args), reload);
  });
  return form;
}

// The OSD switch and the preview; both make the whole panel body wait, the switch itself stays usable.
function buildOsdControls(body, enabled, errors, reload) {
  const osd = toggleField('調整亮度時顯示浮層（主螢幕）', enabled);
  const run = (command) => runPanelAction(body, errors, () => sendAutomationCommand(command), reload);
  osd.checkbox.addEventListener('change', () => run({ kind: 'set_osd', enabled: osd.checkbox.checked }));
  return [osd.label, actionButton('預覽亮度浮層', () => run({ kind: 'preview_osd' }))];
}

// Appends the panel to the section and returns the updater that takes every later snapshot.
export function buildShortcutPanel({ snapshot, monitors, reload }) {
  let latest = snapshot;
  const { details, body } = featurePanel(SUMMARY, false);
  // Shared by the recorders, the save and the OSD actions; it stands last in the form.
  const errors = statusLine();
  const settings = snapshot.settings;
  const form = buildShortcutForm(settings.bindings, monitors, errors, () => latest.settings.shortcuts_enabled, reload);
  body.append(
    infoNote(NOTES.intro),
    form,
    infoNote(NOTES.color),
    ...buildOsdControls(body, settings.osd_enabled === true, errors, reload),
  );
  return {
    panel: details,
    update: (next) => {
      latest = next;
    },
  };
}
