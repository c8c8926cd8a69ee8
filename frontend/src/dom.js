// Small element builders. Texts always go in as text, never as markup.

export function makeElement(tag, text) {
  const element = document.createElement(tag);
  if (text !== undefined && text !== null && text !== '') element.textContent = text;
  return element;
}

export function withClass(element, className) {
  element.className = className;
  return element;
}

export function infoNote(text) {
  return withClass(makeElement('p', text), 'info-note');
}

export function formField(caption, control) {
  const label = withClass(makeElement('label'), 'form-field');
  label.append(makeElement('span', caption), control);
  if (!control.hasAttribute('aria-label')) control.setAttribute('aria-label', caption);
  return label;
}

export function toggleField(text, checked) {
  const label = withClass(makeElement('label'), 'toggle');
  const checkbox = makeElement('input');
  checkbox.type = 'checkbox';
  checkbox.checked = checked;
  label.append(checkbox, text);
  return { label, checkbox };
}

export function addOption(select, text, value) {
  select.append(new Option(text, value));
}

export function actionButton(text, onClick) {
  const button = makeElement('button', text);
  button.type = 'button';
  button.addEventListener('click', onClick);
  return button;
}

export function submitButton(text) {
  const button = makeElement('button', text);
  button.type = 'submit';
  return button;
}

export function featurePanel(summary, open = true) {
  const details = withClass(makeElement('details'), 'feature-panel');
  details.open = open;
  const body = withClass(makeElement('div'), 'feature-body');
  details.append(makeElement('summary', summary), body);
  return { details, body };
}

// A status line not yet placed; `errorLine` appends one.
export function statusLine() {
  const line = withClass(makeElement('p'), 'error');
  line.setAttribute('role', 'status');
  return line;
}

export function errorLine(container) {
  const line = statusLine();
  container.append(line);
  return line;
}
