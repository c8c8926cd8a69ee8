// Inside the shell the browser's own menu shows only where text can be edited.

export function allowsContextMenu(target) {
  if (!(target instanceof HTMLElement)) return false;
  if (target.isContentEditable) return true;
  if (target instanceof HTMLTextAreaElement) return !target.disabled && !target.readOnly;
  if (target instanceof HTMLInputElement) {
    return !target.disabled && !target.readOnly && target.type !== 'range' && target.type !== 'checkbox';
  }
  return false;
}

export function installContextMenuRule() {
  document.addEventListener('contextmenu', (event) => {
    if (!allowsContextMenu(event.target)) event.preventDefault();
  });
}
