import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { DELL, LG, PANEL, colorRow, settings, snapshot } from './support/fixtures.mjs';
import { launchBrowser, openSettings } from './support/harness.mjs';

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser.close());

const NO_WARM = '未回報 4000K／5000K 暖色預設，可改用 Windows 夜間光線';
const NO_INPUT = '螢幕未回報輸入來源，無法可靠辨識切換到另一台電腦；請務必在切換前還原。';
const LOCKED = '無法鎖定原始色溫備份；另一個 Sorivane 可能正在處理色溫，請稍後重試：另一個程序正在使用此檔案。 (os error 32)';

const threeRows = () => [
  colorRow(),
  colorRow({ id: LG, name: 'LG 27GL850', options: [4000], original: 6500, input_source: null }),
  colorRow({ id: PANEL, name: '內建顯示器', current: null, options: [], error: NO_WARM }),
];
const withOriginals = (count) => {
  const baselines = {};
  for (let i = 0; i < count; i += 1) baselines[`key-${i}`] = { name: `M${i}`, kelvin: 6500, input_source: 15 };
  return snapshot({ settings: settings({ color_baselines: baselines }) });
};

// The page's clock stands still, so no control-state poll lands between a test's steps.
async function openPanel(options = {}) {
  const view = await openSettings(browser, { clock: true, ...options });
  await view.page.locator('#warmth summary').click();
  return view;
}

const controls = (view) =>
  view.page.evaluate(() => {
    const restore = document.getElementById('restore-colors');
    return {
      probe: document.getElementById('probe-colors').disabled,
      restore: restore.disabled,
      busy: restore.getAttribute('aria-busy'),
      title: restore.title,
      selects: [...document.querySelectorAll('#warmth select')].map((s) => s.disabled),
      applies: [...document.querySelectorAll('#warmth [data-color-apply]')].map((b) => b.disabled),
      nightLight: document.getElementById('night-light').disabled,
    };
  });

const rowsOf = (view) =>
  view.page.locator('#color-monitors article.color-monitor').evaluateAll((articles) =>
    articles.map((article) => {
      const select = article.querySelector('.color-actions select');
      const apply = article.querySelector('.color-actions button');
      return {
        name: article.querySelector('h3').textContent,
        notes: [...article.querySelectorAll('.info-note')].map((p) => p.textContent),
        select: `${select.getAttribute('aria-label')}|${[...select.options].map((o) => `${o.value}=${o.text}`)}|${select.value}`,
        apply: `${apply.textContent}|${apply.getAttribute('aria-label')}|${apply.dataset.colorApply}|${apply.dataset.unavailable}`,
        error: article.querySelector('p.error')?.textContent ?? null,
      };
    }),
  );

const probe = async (view) => {
  await view.page.click('#probe-colors');
  await view.page.waitForFunction(() => !document.getElementById('probe-colors').disabled);
};
const settle = (view) =>
  view.page.waitForFunction(() => document.getElementById('restore-colors').getAttribute('aria-busy') === 'false');
const argsOf = async (view, command) => (await view.calls()).filter((c) => c.command === command).map((c) => c.args);

test('the panel starts closed and unprobed, its restore button following the saved originals', async () => {
  const view = await openSettings(browser, { clock: true });
  const panel = await view.page.evaluate(() => {
    const details = document.querySelector('#warmth > details.feature-panel');
    return {
      open: details.open,
      summary: details.querySelector('summary').textContent,
      body: [...details.querySelector('.feature-body').children].map((e) => `${e.tagName}#${e.id}.${e.className}`),
      notes: [...details.querySelectorAll('.feature-body > .info-note')].map((p) => p.textContent),
      buttons: [...details.querySelectorAll('.action-row button, #night-light')].map((b) => b.textContent),
      status: document.getElementById('color-status').textContent,
      statusRole: `${document.getElementById('color-status').getAttribute('role')}/${document.getElementById('color-status').getAttribute('aria-live')}`,
      errorRole: document.getElementById('color-error').getAttribute('role'),
      rows: document.getElementById('color-monitors').children.length,
      footerAfter: document.getElementById('warmth').nextElementSibling.tagName,
    };
  });
  assert.deepEqual(panel, {
    open: false,
    summary: '暖色模式與切換電腦',
    body: ['P#.info-note', 'P#.info-note', 'DIV#.action-row', 'P#color-status.', 'SECTION#color-monitors.',
      'P#color-error.error', 'BUTTON#night-light.', 'P#.info-note'],
    notes: [
      '手動套用螢幕硬體色溫；先保存原始設定，再啟用暖色。只提供螢幕回報支援的 4000K／5000K。',
      '使用 HDMI 切換器前，先按「還原色溫，準備切換」，確認全部成功後再手動切換。直接切走可能來不及還原；退出程式也不會自動還原，切回 Windows 後不會自動追寫色溫。',
      '不支援硬體色溫時可使用 Windows 夜間光線。不建議與其他暖色效果同時套用，以免顏色過黃。',
    ],
    buttons: ['偵測色溫支援', '還原色溫，準備切換', 'Windows 夜間光線設定'],
    status: '尚未偵測；不影響一般亮度控制。',
    statusRole: 'status/polite',
    errorRole: 'status',
    rows: 0,
    footerAfter: 'FOOTER',
  });
  const idle = await controls(view);
  assert.deepEqual([idle.probe, idle.restore, idle.title], [false, true, '目前沒有待還原的色溫']);
  assert.deepEqual(await argsOf(view, 'get_color_monitors'), [], 'nothing is probed before a click');

  // An original kept from an earlier run makes the restore usable without any probe.
  await view.emit('control-updated', withOriginals(1));
  const pending = await controls(view);
  assert.deepEqual([pending.restore, pending.title], [false, '還原完成後再手動切換電腦']);
  await view.close();
});

test('a probe lists every monitor with what can be switched on', async () => {
  const view = await openPanel({ colorRows: threeRows() });
  await probe(view);
  assert.equal(await view.text('#color-status'), '已偵測 3 個螢幕；僅支援的選項可套用。');
  assert.deepEqual(await rowsOf(view), [
    {
      name: 'DELL U2720Q',
      notes: ['偵測時色溫：6500K'],
      select: 'DELL U2720Q 暖色色溫|4000=4000K · 偏暖,5000=5000K · 柔和暖色|5000',
      apply: '套用暖色|DELL U2720Q 套用暖色||false',
      error: null,
    },
    {
      name: 'LG 27GL850',
      notes: ['偵測時色溫：6500K · 原始色溫 6500K 已保存', NO_INPUT],
      select: 'LG 27GL850 暖色色溫|4000=4000K · 偏暖|4000',
      apply: '套用暖色|LG 27GL850 套用暖色||false',
      error: null,
    },
    {
      name: '內建顯示器',
      notes: ['偵測時色溫：未知／自訂'],
      select: '內建顯示器 暖色色溫||',
      apply: '套用暖色|內建顯示器 套用暖色||true',
      error: NO_WARM,
    },
  ]);
  const after = await controls(view);
  assert.deepEqual([after.selects, after.applies], [[false, false, true], [false, false, true]]);
  const commands = await view.commands();
  const listed = commands.indexOf('get_color_monitors');
  assert.equal(commands.lastIndexOf('get_color_monitors'), listed, 'one listing');
  assert.equal(commands[listed + 1], 'get_control_state', 'the refresh follows the listing');
  await view.close();
});

test('a probe that finds nothing or fails says so and keeps the earlier rows', async () => {
  const view = await openPanel({ colorRows: [] });
  await probe(view);
  assert.equal(await view.text('#color-status'), '未偵測到螢幕。');

  await view.fake(() => window.__fake.core.colorRows.push({ id: 'x', name: 'X', current: 6500, options: [4000],
    original: null, input_source: 1, error: null }));
  await probe(view);
  await view.fake((text) => window.__fake.fail('get_color_monitors', text), LOCKED);
  await view.fake(() => window.__fake.fail('get_control_state', 'refresh failed'));
  await probe(view);
  assert.equal(await view.text('#color-status'), '偵測失敗，可重新嘗試。');
  assert.equal(await view.text('#color-error'), LOCKED, 'the refresh failure after a probe is not shown');
  assert.equal((await rowsOf(view)).length, 1);
  await view.close();
});

test('apply switches the selected preset on and lists the saved original', async () => {
  const view = await openPanel({ colorRows: threeRows() });
  await probe(view);
  await view.page.selectOption('select[aria-label="DELL U2720Q 暖色色溫"]', '4000');
  await view.page.click('button[aria-label="DELL U2720Q 套用暖色"]');
  await settle(view);
  assert.deepEqual(await argsOf(view, 'set_color_temperature'), [{ id: DELL, kelvin: 4000 }]);
  assert.equal(await view.text('#color-status'), '螢幕已確認暖色設定。切換電腦前請先還原。');
  assert.equal((await rowsOf(view))[0].notes[0], '偵測時色溫：4000K · 原始色溫 6500K 已保存');
  assert.equal((await controls(view)).restore, false, 'the refresh counted the new original');
  await view.close();
});

test('apply failures: the write, the listing after it, and a refresh failing too', async () => {
  const cases = [
    { fail: { set_color_temperature: '此螢幕不支援選擇的暖色色溫' }, error: '此螢幕不支援選擇的暖色色溫', restore: true },
    { fail: { get_color_monitors: 'list failed' }, error: 'list failed', restore: false },
    { fail: { set_color_temperature: 'write failed', get_control_state: 'refresh failed' },
      error: 'write failed\nrefresh failed', restore: true },
  ];
  for (const c of cases) {
    const view = await openPanel({ colorRows: threeRows() });
    await probe(view);
    for (const [command, text] of Object.entries(c.fail)) {
      await view.fake(([name, message]) => window.__fake.fail(name, message), [command, text]);
    }
    await view.page.click('button[aria-label="DELL U2720Q 套用暖色"]');
    await settle(view);
    assert.equal(await view.text('#color-status'), '未確認完成；若原始色溫已保存，請先還原再切換電腦。');
    assert.equal(await view.page.locator('#color-error').evaluate((p) => p.textContent), c.error);
    assert.equal((await rowsOf(view))[0].notes[0], '偵測時色溫：6500K', 'the old rows stay');
    assert.equal((await controls(view)).restore, c.restore, JSON.stringify(c.fail));
    await view.close();
  }
});

test('restore reports what it put back, one failure per line', async () => {
  const cases = [
    { report: { restored: 2, errors: ['LG 27GL850：色溫設定失敗'] },
      status: '已確認還原 2 台；仍有未完成項目，請先確認再切換。', error: 'LG 27GL850：色溫設定失敗' },
    { report: { restored: 0, errors: ['A：x', 'B：y'] },
      status: '已確認還原 0 台；仍有未完成項目，請先確認再切換。', error: 'A：x\nB：y' },
    { report: { restored: 1, errors: [] }, status: '已確認還原 1 台，現在可手動切換電腦。', error: '' },
    { report: { restored: 0, errors: [] }, status: '目前沒有待還原的色溫。', error: '' },
    { failure: LOCKED, status: '未確認還原完成，請先確認再切換電腦。', error: LOCKED },
  ];
  for (const c of cases) {
    const view = await openPanel({ colorRows: threeRows(), snapshot: withOriginals(1), holds: ['restore_color_temperatures'] });
    await view.page.click('#restore-colors');
    await view.page.waitForFunction(() => window.__fake.pendingCount('restore_color_temperatures') === 1);
    assert.equal(await view.text('#color-status'), '正在還原原始色溫…');
    const outcome = c.failure ? { error: c.failure } : { value: c.report };
    await view.fake((o) => window.__fake.release('restore_color_temperatures', o), outcome);
    await settle(view);
    assert.equal(await view.text('#color-status'), c.status);
    assert.equal(await view.page.locator('#color-error').evaluate((p) => p.textContent), c.error);
    assert.equal((await rowsOf(view)).length, c.failure ? 0 : 3, 'a report is followed by a listing');
    await view.close();
  }
});

test('one action at a time; Night Light works meanwhile', async () => {
  const view = await openPanel({ colorRows: threeRows(), snapshot: withOriginals(2) });
  await probe(view);
  await view.fake(() => window.__fake.hold('get_color_monitors'));
  await view.page.click('#probe-colors');
  assert.equal(await view.text('#color-status'), '正在讀取色溫支援，請稍候…');
  assert.deepEqual(await controls(view), {
    probe: true, restore: true, busy: 'true', title: '還原完成後再手動切換電腦',
    selects: [true, true, true], applies: [true, true, true], nightLight: false,
  });
  await view.page.locator('#probe-colors').dispatchEvent('click');
  await view.page.locator('button[aria-label="DELL U2720Q 套用暖色"]').dispatchEvent('click');
  await view.page.locator('#restore-colors').dispatchEvent('click');
  await view.fake(() => window.__fake.fail('open_night_light', '無法開啟 Windows 夜間光線設定，請從系統設定手動開啟'));
  await view.page.click('#night-light');
  await view.waitForText('#color-error', '無法開啟 Windows 夜間光線設定，請從系統設定手動開啟');
  assert.equal(await view.text('#color-status'), '正在讀取色溫支援，請稍候…', 'Night Light leaves the status alone');
  assert.equal(await view.fake(() => window.__fake.pendingCount('get_color_monitors')), 1);
  const commands = await view.commands();
  assert.ok(!commands.includes('set_color_temperature') && !commands.includes('restore_color_temperatures'));

  // An update while busy keeps everything disabled.
  await view.emit('control-updated', withOriginals(1));
  assert.equal((await controls(view)).restore, true);
  await view.fake(() => window.__fake.release('get_color_monitors'));
  await settle(view);
  assert.equal(await view.text('#color-status'), '已偵測 3 個螢幕；僅支援的選項可套用。');
  assert.equal(await view.text('#color-error'), '無法開啟 Windows 夜間光線設定，請從系統設定手動開啟',
    'the probe emptied the line before Night Light failed');
  await view.fake(() => window.__fake.pass('open_night_light'));
  await view.page.click('#night-light');
  await view.page.waitForFunction(() => window.__fake.calls.filter((c) => c.command === 'open_night_light').length === 2);
  await view.close();
});

test('texts from the core stay text', async () => {
  const name = '<img src=x onerror="window.__pwned=1">';
  const view = await openPanel({ colorRows: [colorRow({ name, error: '<b>bad</b>' })] });
  await probe(view);
  const row = (await rowsOf(view))[0];
  assert.equal(row.name, name);
  assert.equal(row.error, '<b>bad</b>');
  assert.equal(await view.page.evaluate(() => window.__pwned ?? null), null);
  assert.equal(await view.page.locator('#color-monitors img, #color-monitors b').count(), 0);
  await view.close();
});
