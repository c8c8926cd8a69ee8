// How every feature panel runs a change: buttons of the scope off, a progress text, the command, then the
// settings window's reload on success or the core's text on failure.
import { failureText, invokeCommand } from './bridge.js';

const WORKING = '處理中…';

export function sendAutomationCommand(command) {
  return invokeCommand('automation_command', { command });
}

// Only the buttons are disabled: what the user typed or chose stays editable. A button that was already
// off stays off afterwards. A failed reload reports in the window's status line, so this line then keeps
// the progress text.
export async function runPanelAction(scope, line, action, reload) {
  const buttons = [...scope.querySelectorAll('button')].filter((button) => !button.disabled);
  for (const button of buttons) button.disabled = true;
  line.textContent = WORKING;
  try {
    let succeeded = false;
    try {
      await action();
      succeeded = true;
    } catch (failure) {
      line.textContent = failureText(failure);
    }
    if (succeeded) await reload();
  } finally {
    for (const button of buttons) button.disabled = false;
  }
}
