// The schedules panel: one editor per saved schedule and one for a new schedule.
import {
  actionButton,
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

// Index 0 is Monday, as the core numbers the days.
const DAY_LABELS = ['一', '二', '三', '四', '五', '六', '日'];
const LOCAL_TIME_NOTE = '依電腦本機時間套用情境。Sorivane 須保持執行；睡眠恢復後只補套用最近錯過的一組。';
const NO_SCENES_HINT = '請先新增一組情境，才能設定排程。';
const MISSING_SCENE = '情境不存在';
const NEW_SCHEDULE = { id: '', scene_id: '', time: '22:00', days: [0, 1, 2, 3, 4, 5, 6], enabled: true };

function scheduleSummary(schedule, scenes) {
  const scene = scenes.find((candidate) => candidate.id === schedule.scene_id);
  const days = schedule.days.map((day) => DAY_LABELS[day]).join('、');
  return `${schedule.enabled ? '●' : '○'} ${schedule.time} · ${scene ? scene.name : MISSING_SCENE} · ${days}`;
}

function sceneSelect(scenes, sceneId) {
  const select = makeElement('select');
  for (const scene of scenes) addOption(select, scene.name, scene.id);
  select.value = scenes.some((scene) => scene.id === sceneId) ? sceneId : (scenes[0]?.id ?? '');
  return select;
}

function dayChoices(days) {
  const row = withClass(makeElement('div'), 'day-choices');
  const boxes = DAY_LABELS.map((label, index) => {
    const day = toggleField(label, days.includes(index));
    day.checkbox.setAttribute('aria-label', `星期${label}`);
    row.append(day.label);
    return day.checkbox;
  });
  const checkedDays = () => boxes.flatMap((box, index) => (box.checked ? [index] : []));
  return { row, checkedDays };
}

// The editor of one schedule; an empty `id` makes it the editor of a new one. No day checked still sends:
// the core's refusal says why.
export function buildScheduleForm(schedule, { scenes, run }) {
  const form = withClass(makeElement('form'), 'schedule-form');
  const time = makeElement('input');
  time.type = 'time';
  time.required = true;
  time.value = schedule.time;
  const scene = sceneSelect(scenes, schedule.scene_id);
  const grid = withClass(makeElement('div'), 'form-grid');
  grid.append(formField('時間', time), formField('套用情境', scene));
  const days = dayChoices(schedule.days);
  const enabled = toggleField('啟用', schedule.enabled === true);
  const save = submitButton(schedule.id === '' ? '新增排程' : '儲存排程');
  save.disabled = scenes.length === 0;
  form.append(grid, days.row, enabled.label, save);
  const line = errorLine(form);
  if (schedule.id !== '') {
    const command = { kind: 'delete_schedule', id: schedule.id };
    form.append(actionButton('刪除排程', () => run(form, line, () => sendAutomationCommand(command))));
  }

  form.addEventListener('submit', (event) => {
    event.preventDefault();
    const edited = {
      id: schedule.id,
      scene_id: scene.value,
      time: time.value,
      days: days.checkedDays(),
      enabled: enabled.checkbox.checked,
    };
    run(form, line, () => sendAutomationCommand({ kind: 'save_schedule', schedule: edited }));
  });
  return form;
}

function editorPanel(summary, open, form) {
  const { details, body } = featurePanel(summary, open);
  body.append(form);
  return details;
}

export function buildSchedulesPanel({ snapshot, run }) {
  const { scenes, schedules } = snapshot.settings;
  const editing = { scenes, run };
  const { details, body } = featurePanel('排程調光', false);
  const pending = infoNote('');
  body.append(infoNote(LOCAL_TIME_NOTE), pending);
  for (const schedule of schedules) {
    body.append(editorPanel(scheduleSummary(schedule, scenes), false, buildScheduleForm(schedule, editing)));
  }
  body.append(editorPanel('新增排程', schedules.length === 0, buildScheduleForm(NEW_SCHEDULE, editing)));
  if (scenes.length === 0) body.append(infoNote(NO_SCENES_HINT));

  const update = (latest) => {
    const waiting = latest.pending_scheduled_displays;
    pending.textContent = waiting > 0 ? `${waiting} 台排程螢幕等待重新連接或恢復控制` : '';
  };
  return { panel: details, update };
}
