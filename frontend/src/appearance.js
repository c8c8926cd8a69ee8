// The interface appearance: the core's saved choice is the truth, local storage only paints the first frame.
import { failureText, invokeCommand, isInsideShell, listenEvent } from './bridge.js';
import { addOption, errorLine, makeElement, withClass } from './dom.js';

const STORAGE_KEY = 'sorivane-appearance';
const DARK_SCHEME = '(prefers-color-scheme: dark)';

let choice = 'dark';
// Raised by every newer choice (event or own change), so a late get_appearance answer never undoes it.
let generation = 0;

export function isAppearance(value) {
  return value === 'system' || value === 'light' || value === 'dark';
}

function effectiveTheme(appearance) {
  if (appearance !== 'system') return appearance;
  return window.matchMedia(DARK_SCHEME).matches ? 'dark' : 'light';
}

function readStoredChoice() {
  try {
    return window.localStorage.getItem(STORAGE_KEY);
  } catch {
    return null;
  }
}

export function applyAppearance(appearance) {
  choice = appearance;
  const root = document.documentElement;
  root.dataset.appearance = appearance;
  root.dataset.theme = effectiveTheme(appearance);
  const select = document.getElementById('appearance');
  if (select && !select.disabled) select.value = appearance;
  try {
    window.localStorage.setItem(STORAGE_KEY, appearance);
  } catch {
    // The choice in memory still applies.
  }
}

export async function syncAppearance() {
  const asked = generation;
  try {
    const answer = await invokeCommand('get_appearance', {});
    if (generation === asked && isAppearance(answer)) applyAppearance(answer);
  } catch {
    // The current choice stays.
  }
}

function followNewerChoice(appearance) {
  generation += 1;
  applyAppearance(appearance);
}

export function initAppearance() {
  const stored = readStoredChoice();
  if (isAppearance(stored)) choice = stored;
  applyAppearance(choice);
  window.matchMedia(DARK_SCHEME).addEventListener('change', () => {
    if (choice === 'system') applyAppearance('system');
  });
  if (!isInsideShell()) return;
  listenEvent('appearance-changed', (event) => {
    if (isAppearance(event.payload)) followNewerChoice(event.payload);
  })
    .catch(() => {})
    .then(() => syncAppearance());
  window.addEventListener('focus', () => syncAppearance());
}

const CHOICES = [
  ['system', '跟隨系統'],
  ['light', '淺色'],
  ['dark', '深色'],
];

export function mountAppearancePanel(app) {
  const panel = withClass(makeElement('section'), 'appearance-panel');
  const label = makeElement('label', '介面外觀');
  label.htmlFor = 'appearance';
  const select = makeElement('select');
  select.id = 'appearance';
  for (const [value, text] of CHOICES) addOption(select, text, value);
  panel.append(label, select);
  const error = errorLine(panel);
  error.id = 'appearance-error';
  app.querySelector('header').after(panel);
  select.value = choice;

  select.addEventListener('change', async () => {
    const wanted = select.value;
    if (!isAppearance(wanted)) return;
    select.disabled = true;
    error.textContent = '';
    try {
      await invokeCommand('set_appearance', { appearance: wanted });
      followNewerChoice(wanted);
    } catch (failure) {
      error.textContent = failureText(failure);
    }
    select.disabled = false;
    select.value = choice;
  });
}
