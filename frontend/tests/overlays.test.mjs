import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { launchBrowser, openPage } from './support/harness.mjs';

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser.close());

const change = (name, percent) => ({ name, percent });
const notice = (sequence, overrides = {}) => ({
  sequence,
  title: '亮度',
  changes: [change('DELL U2720Q', 40)],
  message: null,
  ...overrides,
});

// What the overlay shows, read back from the page.
const SHOWN = () => {
  const app = document.getElementById('app');
  const message = app.querySelector('.osd-message');
  return {
    sequence: app.dataset.osdSequence ?? null,
    title: app.querySelector('.osd-title').textContent,
    message: message.hidden ? null : message.textContent,
    rows: [...app.querySelectorAll('.osd-row')].map((row) => [
      row.querySelector('span').textContent,
      row.querySelector('strong').textContent,
      row.querySelector('.osd-track > div').style.width,
    ]),
    more: app.querySelector('.osd-rows small')?.textContent ?? null,
  };
};

async function openOsd(options = {}) {
  const view = await openPage(browser, { query: '?osd=1', label: 'brightness-osd', viewport: { width: 360, height: 292 }, ...options });
  const shown = () => view.page.evaluate(SHOWN);
  const waitForSequence = (sequence) =>
    view.page.waitForFunction((s) => document.getElementById('app').dataset.osdSequence === s, String(sequence));
  return { ...view, shown, waitForSequence };
}

test('the OSD reads the held notice once it listens, and builds its three parts', async () => {
  const view = await openOsd({ osd: notice(3) });
  await view.waitForSequence(3);
  const order = (await view.commands()).filter((c) => c === 'shell:event_listen' || c === 'get_osd_state');
  assert.equal(order.at(-1), 'get_osd_state', 'the read follows the listen');
  assert.deepEqual(
    await view.page.evaluate(() => [...document.getElementById('app').children].map((e) => e.className)),
    ['osd-title', 'osd-message', 'osd-rows'],
  );
  assert.equal(await view.page.evaluate(() => document.body.classList.contains('brightness-overlay')), true);
  assert.deepEqual(await view.shown(), {
    sequence: '3',
    title: '◐  亮度',
    message: null,
    rows: [['DELL U2720Q', '40%', '40%']],
    more: null,
  });
  await view.close();
});

test('a notice already shown or older changes nothing, whichever way the event and the read arrive', async () => {
  const view = await openOsd({ holds: ['get_osd_state'] });
  await view.page.waitForFunction(() => window.__fake.pendingCount('get_osd_state') === 1);
  await view.emit('osd-updated', notice(5, { title: '同步亮度' }));
  await view.waitForSequence(5);
  await view.fake(() => window.__fake.release('get_osd_state', { value: { sequence: 4, title: '舊', changes: [], message: null } }));
  await view.emit('osd-updated', notice(5, { title: '重複' }));
  await view.page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
  assert.equal((await view.shown()).title, '◐  同步亮度');

  await view.emit('osd-updated', notice(6, { changes: [] }));
  await view.waitForSequence(6);
  assert.deepEqual((await view.shown()).rows, []);
  await view.close();
});

test('rows, the line for more monitors, the message and the bars follow each notice', async () => {
  const view = await openOsd();
  const cases = [
    [
      notice(1, { title: '還原色溫', changes: [], message: '已還原 2 台螢幕的色溫' }),
      { title: '◐  還原色溫', message: '已還原 2 台螢幕的色溫', rows: [], more: null },
    ],
    [
      notice(2, { changes: ['A', 'B', 'C', 'D', 'E', 'F'].map((name, i) => change(name, i * 20)) }),
      {
        title: '◐  亮度',
        message: null,
        rows: [['A', '0%', '0%'], ['B', '20%', '20%'], ['C', '40%', '40%'], ['D', '60%', '60%']],
        more: '另有 2 台螢幕已調整',
      },
    ],
    [
      notice(3, { message: '部分螢幕失敗', changes: [change('<b>x</b>', 100)] }),
      { title: '◐  亮度', message: '部分螢幕失敗', rows: [['<b>x</b>', '100%', '100%']], more: null },
    ],
    [notice(4, { message: '' }), { title: '◐  亮度', message: null, rows: [['DELL U2720Q', '40%', '40%']], more: null }],
  ];
  for (const [sent, expected] of cases) {
    await view.emit('osd-updated', sent);
    await view.waitForSequence(sent.sequence);
    assert.deepEqual(await view.shown(), { sequence: String(sent.sequence), ...expected });
  }
  assert.equal(await view.page.locator('#app b').count(), 0, 'names are text, never markup');
  await view.close();
});

test('a bar is empty at 0 %, full at 100 %, and held inside the track beyond', async () => {
  const view = await openOsd();
  const changes = [change('zero', 0), change('full', 100), change('over', 150), change('under', -5)];
  await view.emit('osd-updated', notice(1, { changes }));
  await view.waitForSequence(1);
  const fills = await view.page.evaluate(() =>
    [...document.querySelectorAll('.osd-track')].map((track) => track.firstElementChild.offsetWidth / track.offsetWidth),
  );
  assert.deepEqual(fills, [0, 1, 1, 0]);
  await view.close();
});

test('the page reads the state again when it becomes visible, one read at a time', async () => {
  const view = await openOsd({ osd: notice(1) });
  await view.waitForSequence(1);
  await view.fake(() => {
    window.__fake.core.osd = { sequence: 2, title: '情境 · 夜間', changes: [], message: null };
    window.__fake.hold('get_osd_state');
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'visible' });
    document.dispatchEvent(new Event('visibilitychange'));
    document.dispatchEvent(new Event('visibilitychange'));
  });
  assert.equal(await view.fake(() => window.__fake.pendingCount('get_osd_state')), 1);
  await view.fake(() => window.__fake.release('get_osd_state'));
  await view.waitForSequence(2);
  assert.equal((await view.shown()).title, '◐  情境 · 夜間');
  await view.close();
});

test('failed listening and reading leave the overlay empty and quiet', async () => {
  for (const options of [{ failures: { 'shell:event_listen': 'refused', get_osd_state: 'poisoned' } }, { inside: false }]) {
    const view = await openOsd({ osd: notice(1), ...options });
    if (options.failures) await view.page.waitForFunction(() => window.__fake.calls.some((c) => c.command === 'get_osd_state'));
    await view.page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
    assert.deepEqual(await view.shown(), { sequence: null, title: '', message: null, rows: [], more: null });
    await view.close();
  }
});
