// The page's only way to the core: the object the shell injects at document start.

const PREVIEW_MESSAGE =
  '此網頁僅供介面預覽。請在專案資料夾執行 bash scripts/run.sh 啟動桌面程式，才能控制螢幕。';

// listener id -> callback id, so an unlisten can drop the page's callback too.
const callbacksByListener = new Map();

export function isInsideShell() {
  return globalThis.__appShellInside === true && typeof globalThis.__appShell === 'object';
}

export function previewError() {
  return new Error(PREVIEW_MESSAGE);
}

// What a failed call shows: the shell rejects with the core's plain text, which stays unchanged.
export function failureText(failure) {
  return String(failure);
}

export async function invokeCommand(name, args = {}) {
  if (!isInsideShell()) throw previewError();
  return globalThis.__appShell.invoke(name, args);
}

export async function listenEvent(name, handler) {
  if (!isInsideShell()) throw previewError();
  const shell = globalThis.__appShell;
  const callbackId = shell.registerCallback((event) => handler(event));
  let listenerId;
  try {
    listenerId = await shell.invoke('shell:event_listen', { event: name, target: { kind: 'Any' }, handler: callbackId });
  } catch (failure) {
    shell.unregisterCallback(callbackId);
    throw failure;
  }
  callbacksByListener.set(listenerId, callbackId);
  return () => unlistenEvent(name, listenerId);
}

export async function unlistenEvent(name, listenerId) {
  if (!isInsideShell()) throw previewError();
  const callbackId = callbacksByListener.get(listenerId);
  callbacksByListener.delete(listenerId);
  if (callbackId !== undefined) globalThis.__appShell.unregisterCallback(callbackId);
  await globalThis.__appShell.invoke('shell:event_unlisten', { event: name, eventId: listenerId });
}

export async function getAppVersion() {
  return invokeCommand('shell:app_version', {});
}
