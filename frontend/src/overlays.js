// The two overlay windows: the OSD with the last brightness action, and the display number of identify.
import { invokeCommand, listenEvent } from './bridge.js';
import { makeElement, withClass } from './dom.js';

const SHOWN_ROWS = 4;

export function mountIdentifyOverlay(app, number) {
  document.body.classList.add('identifying');
  app.replaceChildren(makeElement('span', 'SORIVANE · 螢幕'), makeElement('strong', number));
}

function osdRow(change) {
  const percent = Math.min(100, Math.max(0, Number(change.percent) || 0));
  const row = withClass(makeElement('div'), 'osd-row');
  const track = withClass(makeElement('div'), 'osd-track');
  const fill = makeElement('div');
  fill.style.width = `${percent}%`;
  track.append(fill);
  row.append(makeElement('span', change.name), makeElement('strong', `${change.percent}%`), track);
  return row;
}

export function mountOsdOverlay(app) {
  document.body.classList.add('brightness-overlay');
  const title = withClass(makeElement('p'), 'osd-title');
  const message = withClass(makeElement('p'), 'osd-message');
  message.hidden = true;
  const rows = withClass(makeElement('div'), 'osd-rows');
  app.replaceChildren(title, message, rows);

  let lastSequence = -1;
  let reading = false;

  // The event and the read may bring the same notice in either order: only a newer one is drawn.
  function render(notice) {
    if (!notice || !(notice.sequence > lastSequence)) return;
    lastSequence = notice.sequence;
    title.textContent = `◐  ${notice.title}`;
    rows.replaceChildren();
    app.dataset.osdSequence = String(notice.sequence);
    message.textContent = notice.message ?? '';
    message.hidden = !notice.message;
    const changes = notice.changes ?? [];
    rows.append(...changes.slice(0, SHOWN_ROWS).map(osdRow));
    if (changes.length > SHOWN_ROWS) {
      rows.append(makeElement('small', `另有 ${changes.length - SHOWN_ROWS} 台螢幕已調整`));
    }
  }

  async function fetchNotice() {
    if (reading) return;
    reading = true;
    try {
      render(await invokeCommand('get_osd_state', {}));
    } catch {
      // The overlay stays as it was.
    } finally {
      reading = false;
    }
  }

  listenEvent('osd-updated', (event) => render(event.payload))
    .catch(() => {})
    .finally(() => fetchNotice());
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'visible') fetchNotice();
  });
}
