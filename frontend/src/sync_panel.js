// The sync panel: who moves together and how, and one slider that moves the whole group.
import { failureText, invokeCommand } from './bridge.js';
import {
  addOption,
  errorLine,
  featurePanel,
  formField,
  infoNote,
  makeElement,
  submitButton,
  toggleField,
  withClass,
} from './dom.js';
import { sendAutomationCommand } from './panel_action.js';
import { wireSliderDrag } from './slider_drag.js';

const MODES = [
  ['保留各螢幕亮度差', 'relative'],
  ['相同亮度百分比', 'absolute'],
];
const UNCONNECTED_MEMBER = '未連接的已選螢幕';
const NO_MEMBER = '請至少選擇一台螢幕';
const SYNC_NOTE = '啟用後，拖曳群組內任一螢幕的亮度也會同步。保留亮度差模式在任一台到達 0% 或 100% 時停止整組增減。';

const stableKey = (entry) => entry.details.persistent_id || null;
const readable = (entry) => entry.brightness !== null;

// The readable monitors with a key, then the saved members not among them, each key once.
function memberCandidates(monitors, members, profiles) {
  const names = new Map();
  for (const entry of monitors) {
    const key = stableKey(entry);
    if (key !== null && readable(entry) && !names.has(key)) names.set(key, entry.name);
  }
  for (const key of members) {
    if (!names.has(key)) names.set(key, Object.hasOwn(profiles, key) ? profiles[key].name : UNCONNECTED_MEMBER);
  }
  return [...names].map(([key, name]) => ({ key, name }));
}

function buildSyncForm({ snapshot, monitors, run }) {
  const { sync, profiles } = snapshot.settings;
  const form = withClass(makeElement('form'), 'sync-form');
  const enabled = toggleField('啟用同步調整', sync.enabled === true);
  const mode = makeElement('select');
  for (const [text, value] of MODES) addOption(mode, text, value);
  mode.value = sync.mode;
  const everyMonitor = toggleField('包含所有目前及之後連接的螢幕', sync.members.length === 0);
  const list = withClass(makeElement('div'), 'member-list');
  const members = memberCandidates(monitors, sync.members, profiles).map(({ key, name }) => {
    const member = toggleField(name, everyMonitor.checkbox.checked || sync.members.includes(key));
    member.checkbox.disabled = everyMonitor.checkbox.checked;
    list.append(member.label);
    return { key, checkbox: member.checkbox };
  });
  // Turning "all" on or off keeps the members' checks for when it is turned off again.
  everyMonitor.checkbox.addEventListener('change', () => {
    for (const member of members) member.checkbox.disabled = everyMonitor.checkbox.checked;
  });
  form.append(enabled.label, formField('同步方式', mode), everyMonitor.label, list, submitButton('儲存同步設定'));
  const line = errorLine(form);

  form.addEventListener('submit', (event) => {
    event.preventDefault();
    const all = everyMonitor.checkbox.checked;
    const chosen = all ? [] : members.filter((member) => member.checkbox.checked).map((member) => member.key);
    if (!all && chosen.length === 0) {
      line.textContent = NO_MEMBER;
      return;
    }
    const command = { kind: 'set_sync', sync: { enabled: enabled.checkbox.checked, mode: mode.value, members: chosen } };
    run(form, line, () => sendAutomationCommand(command));
  });
  return form;
}

// The slider follows the reference monitor's level in each snapshot, except while the user moves it or its
// command is under way. Its new levels come with the next snapshot, so nothing is reloaded.
function buildGroupSlider({ snapshot, monitors, latest }) {
  const { sync } = snapshot.settings;
  const references = monitors.filter(
    (entry) => readable(entry) && (sync.members.length === 0 || sync.members.includes(stableKey(entry))),
  );
  const select = makeElement('select');
  select.setAttribute('aria-label', '同步亮度參考螢幕');
  for (const entry of references) addOption(select, entry.name, entry.id);

  const row = withClass(makeElement('div'), 'slider-row');
  const input = makeElement('input');
  Object.assign(input, { type: 'range', min: '0', max: '100', step: '1' });
  input.setAttribute('aria-label', '群組亮度');
  input.disabled = sync.enabled !== true || references.length === 0;
  const output = makeElement('output');
  row.append(input, output);
  const line = withClass(makeElement('p'), 'error');

  const slider = { input, output, dragging: false, sending: false };
  const refresh = () => {
    if (slider.dragging || slider.sending) return;
    const id = select.value;
    const levels = latest().brightness ?? {};
    const level = Object.hasOwn(levels, id) ? levels[id] : (references.find((entry) => entry.id === id)?.brightness ?? 0);
    input.value = String(level);
    output.textContent = `${level}%`;
  };
  select.addEventListener('change', refresh);
  wireSliderDrag(slider, {
    holdOn: ['input'],
    onChange: async () => {
      slider.sending = true;
      input.disabled = true;
      line.textContent = '';
      try {
        await invokeCommand('set_brightness', { id: select.value, percent: Number(input.value) });
      } catch (failure) {
        line.textContent = failureText(failure);
      }
      slider.sending = false;
      input.disabled = false;
    },
  });
  refresh();

  const group = withClass(makeElement('div'), 'group-slider');
  group.append(formField('以此螢幕為群組參考', select), row, line);
  return { group, refresh };
}

export function buildSyncPanel(context) {
  const { details, body } = featurePanel('多螢幕同步調整', false);
  const { group, refresh } = buildGroupSlider(context);
  body.append(buildSyncForm(context), infoNote(SYNC_NOTE), group);
  return { panel: details, update: refresh };
}
