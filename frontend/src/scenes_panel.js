// The scenes panel: save the current levels as a new scene; apply, re-save, rename or delete each one.
import { actionButton, errorLine, featurePanel, formField, infoNote, makeElement, submitButton, withClass } from './dom.js';
import { sendAutomationCommand } from './panel_action.js';

const NAME_LIMIT = 40;
const NO_SCENES_HINT = '先調好各台螢幕，再儲存成一組情境。';
const SCENES_NOTE = '更新會以目前已連線的螢幕取代情境內容；刪除情境也會移除相關排程。';

// The row's buttons in order. Names go as typed: the core trims and checks them.
const ROW_ACTIONS = [
  ['套用', (scene) => ({ kind: 'apply_scene', id: scene.id })],
  ['更新亮度', (scene, name) => ({ kind: 'save_scene', id: scene.id, name })],
  ['改名', (scene, name) => ({ kind: 'rename_scene', id: scene.id, name })],
  ['刪除', (scene) => ({ kind: 'delete_scene', id: scene.id })],
];

function nameInput(value) {
  const input = makeElement('input');
  input.type = 'text';
  input.maxLength = NAME_LIMIT;
  input.value = value;
  return input;
}

function buildNewSceneForm(run) {
  const form = withClass(makeElement('form'), 'inline-form');
  const name = nameInput('');
  name.placeholder = '例如：工作、夜間、看影片';
  name.required = true;
  form.append(formField('新增情境', name), submitButton('儲存目前亮度'));
  const line = errorLine(form);
  form.addEventListener('submit', (event) => {
    event.preventDefault();
    run(form, line, () => sendAutomationCommand({ kind: 'save_scene', id: null, name: name.value }));
  });
  return form;
}

const targetsText = (targets) =>
  Object.values(targets)
    .map((target) => `${target.name} ${target.percent}%`)
    .join(' · ');

function buildSceneRow(scene, run) {
  const row = withClass(makeElement('section'), 'scene-row');
  const name = nameInput(scene.name);
  name.setAttribute('aria-label', `情境名稱 ${scene.name}`);
  const actions = withClass(makeElement('div'), 'action-row');
  row.append(name, infoNote(targetsText(scene.targets)), actions);
  const line = errorLine(row);
  for (const [text, command] of ROW_ACTIONS) {
    actions.append(actionButton(text, () => run(row, line, () => sendAutomationCommand(command(scene, name.value)))));
  }
  return row;
}

export function buildScenesPanel({ snapshot, run }) {
  const scenes = snapshot.settings.scenes;
  const { details, body } = featurePanel('情境', true);
  const currentScene = infoNote('');
  body.append(currentScene, buildNewSceneForm(run));
  if (scenes.length === 0) body.append(infoNote(NO_SCENES_HINT));
  for (const scene of scenes) body.append(buildSceneRow(scene, run));
  if (scenes.length > 0) body.append(infoNote(SCENES_NOTE));

  const update = (latest) => {
    const active = latest.settings.scenes.find((scene) => scene.id === latest.active_scene);
    currentScene.textContent = active ? `目前情境：${active.name}` : '目前為自訂亮度';
  };
  return { panel: details, update };
}
