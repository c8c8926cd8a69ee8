// How a feature panel runs a change: the scope's buttons wait, the line shows progress or the failure, and
// a success reloads the whole window, which rebuilds the panels.
import { failureText, invokeCommand } from './bridge.js';

export async function runPanelAction(scope, line, action, reload) {
  const buttons = [...scope.querySelectorAll('button')];
  const enable = () => buttons.forEach((button) => (button.disabled = false));
  buttons.forEach((button) => (button.disabled = true));
  line.textContent = '處理中…';
  try {
    await action();
  } catch (failure) {
    line.textContent = failureText(failure);
    enable();
    return;
  }
  await Promise.resolve(reload()).finally(enable);
}

export function sendAutomationCommand(command) {
  return invokeCommand('automation_command', { command });
}
