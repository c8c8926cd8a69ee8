import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { DELL, LG, PANEL, monitorEntry, settings, snapshot, threeMonitors } from './support/fixtures.mjs';
import { launchBrowser, openPage } from './support/harness.mjs';

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser.close());

const READY = '3 個螢幕 · 滑桿滾輪 ±5% · Shift ±1%';
const SCENES = [
  { id: 'scene-1', name: '工作', targets: { 'DEL-A0B1-1234': { name: 'DELL U2720Q', percent: 70, input_source: 15 } } },
  { id: 'scene-2', name: '夜間', targets: {} },
];

// The page's clock is the test's, so the 1500 ms poll runs only when a test moves it.
async function openQuick(options = {}) {
  const view = await openPage(browser, {
    query: '?quick=1',
    label: 'quick-panel',
    viewport: { width: 360, height: 520 },
    clock: 'paused',
    ...options,
  });
  if (options.ready !== false) await view.waitForText('#quick-status', READY);
  return view;
}

const slider = (view, id) => view.page.locator(`#app input[type=range]`).nth([DELL, LG, PANEL].indexOf(id));
const argsOf = async (view, command) => (await view.calls()).filter((c) => c.command === command).map((c) => c.args);
const appCommands = async (view) =>
  (await view.commands()).filter((c) => !c.startsWith('shell:') && c !== 'get_appearance');

// A release at the value, as the pointer's change event reports it.
const release = (view, id, value) =>
  slider(view, id).evaluate((input, v) => {
    input.value = String(v);
    input.dispatchEvent(new Event('input', { bubbles: true }));
    input.dispatchEvent(new Event('change', { bubbles: true }));
  }, value);

// The set in flight takes `value`, and the one queued behind it goes out.
async function answerInFlightSet(view, value) {
  await view.fake((v) => window.__fake.release('set_brightness_single', { value: v }), value);
  await view.page.waitForFunction(() => window.__fake.pendingCount('set_brightness_single') === 1);
}

// Whether the page let the default scrolling happen. The event has the legacy wheelDeltaX/Y only when the case
// gives them: Chromium makes them up from the deltas of a synthetic event, with the sign of neither engine.
const wheel = (view, id, init) =>
  slider(view, id).evaluate((input, { wheelDeltaX, wheelDeltaY, ...deltas }) => {
    const event = new WheelEvent('wheel', { bubbles: true, cancelable: true, ...deltas });
    Object.defineProperties(event, { wheelDeltaX: { value: wheelDeltaX }, wheelDeltaY: { value: wheelDeltaY } });
    return input.dispatchEvent(event);
  }, init);

// One notch of a mouse wheel toward the user as the engines send it: WebKitGTK (measured with XTest buttons 4
// and 5), with Shift held, and the Windows engine.
const NOTCH = { deltaY: 64, wheelDeltaY: -120 };
const SHIFT_NOTCH = { deltaX: 64, deltaY: 0, wheelDeltaX: -120, shiftKey: true };
const WINDOWS_NOTCH = { deltaY: 100, wheelDeltaY: -120 };
const away = (notch) =>
  Object.fromEntries(Object.entries(notch).map(([key, value]) => [key, typeof value === 'number' ? -value : value]));

const buttons = (view) =>
  view.page.evaluate(() =>
    Object.fromEntries(
      ['quick-restore', 'quick-restore-color', 'quick-refresh'].map((id) => {
        const b = document.getElementById(id);
        return [id, { disabled: b.disabled, text: b.textContent, title: b.title, busy: b.getAttribute('aria-busy') }];
      }),
    ),
  );

test('shows the heading, one card per monitor and the footer, and listens inside the shell', async () => {
  const view = await openQuick();
  assert.deepEqual(await appCommands(view), ['quick_monitors', 'get_control_state']);
  const shown = await view.page.evaluate(() => ({
    body: document.body.className,
    heading: document.querySelector('.quick-heading').textContent,
    close: document.getElementById('quick-close').getAttribute('aria-label'),
    order: [...document.querySelector('.quick-content').children].map((e) => e.id || e.className),
    sceneLabel: document.getElementById('quick-scenes').getAttribute('aria-label'),
    errorRole: document.getElementById('quick-error').getAttribute('role'),
    footer: document.querySelector('.quick-footer span').textContent,
    settings: document.getElementById('quick-settings').textContent,
    cards: [...document.querySelectorAll('article.quick-monitor')].map((card) => {
      const input = card.querySelector('input[type=range]');
      const [number, name] = card.querySelectorAll('label > span');
      return {
        label: card.querySelector('label').htmlFor,
        number: number.textContent,
        name: name.textContent,
        tip: name.title,
        output: card.querySelector('output').textContent,
        slider: `${input.id} ${input.min}-${input.max}/${input.step} ${input.value}${input.disabled ? ' disabled' : ''}`,
        title: input.title,
        error: card.querySelector('p')?.textContent ?? null,
      };
    }),
  }));
  assert.deepEqual(shown, {
    body: 'quick-panel',
    heading: 'Sorivane快速調光×',
    close: '收起面板',
    order: ['quick-section', 'quick-status', 'quick-restore', 'quick-restore-color', 'quick-monitors', 'quick-scene-title', 'quick-scenes', 'quick-error'],
    sceneLabel: '情境',
    errorRole: 'alert',
    footer: 'DDC/CI · 獨立調整',
    settings: '完整設定 ↗',
    cards: [
      { label: 'quick-display-1', number: '1', name: 'DELL U2720Q', tip: 'DELL U2720Q', output: '60%', slider: 'quick-display-1 0-100/1 60', title: '滾輪向上增加 5%，向下減少 5%；按住 Shift 微調 1%', error: null },
      { label: 'quick-display-2', number: '2', name: 'LG 27GL850', tip: 'LG 27GL850', output: '35%', slider: 'quick-display-2 0-100/1 35', title: '滾輪向上增加 5%，向下減少 5%；按住 Shift 微調 1%', error: null },
      { label: 'quick-display-3', number: '3', name: '內建顯示器', tip: '內建顯示器', output: '無法控制', slider: 'quick-display-3 0-100/1 0 disabled', title: '滾輪向上增加 5%，向下減少 5%；按住 Shift 微調 1%', error: null },
    ],
  });
  const listened = (await view.calls()).filter((c) => c.command === 'shell:event_listen').map((c) => c.args.event);
  assert.deepEqual(listened.sort(), ['appearance-changed', 'control-updated', 'quick-panel-opened']);
  await view.close();
});

test('monitor texts stay text, errors show under their card and shared numbers get their own ids', async () => {
  const name = '<img src=x onerror="window.__injected=1">';
  const monitors = [
    monitorEntry({ id: 'a', name, number: 4 }),
    monitorEntry({ id: 'b', name: 'B', number: 4, brightness: null, error: '<b>DDC/CI 沒有回應</b>' }),
    monitorEntry({ id: 'c', name: 'C', number: 4 }),
  ];
  const view = await openQuick({ monitors, ready: false });
  await view.waitForText('#quick-status', '3 個螢幕 · 滑桿滾輪 ±5% · Shift ±1%');
  const shown = await view.page.evaluate(() => ({
    ids: [...document.querySelectorAll('#quick-monitors input')].map((i) => i.id),
    labels: [...document.querySelectorAll('#quick-monitors label')].map((l) => l.htmlFor),
    name: document.querySelector('.quick-monitor label > span:nth-child(2)').textContent,
    error: document.querySelectorAll('.quick-monitor')[1].querySelector('p').textContent,
    injected: window.__injected ?? null,
    elements: document.querySelectorAll('#quick-monitors img, #quick-monitors b').length,
  }));
  assert.deepEqual(shown, {
    ids: ['quick-display-4', 'quick-display-4-2', 'quick-display-4-3'],
    labels: ['quick-display-4', 'quick-display-4-2', 'quick-display-4-3'],
    name,
    error: '<b>DDC/CI 沒有回應</b>',
    injected: null,
    elements: 0,
  });
  await view.close();
});

describe('send queue', () => {
  test('three releases during the first send send the first value and then the last one', async () => {
    const view = await openQuick({ holds: ['set_brightness_single'] });
    await release(view, DELL, 50);
    await release(view, DELL, 40);
    await release(view, DELL, 30);
    assert.equal(await view.fake(() => window.__fake.pendingCount('set_brightness_single')), 1);
    assert.equal((await buttons(view))['quick-restore'].disabled, true, 'a busy slider blocks the restore');
    await answerInFlightSet(view, 50);
    assert.equal(await slider(view, DELL).inputValue(), '30', 'the answer for 50 is not written over the newer 30');
    await view.fake(() => window.__fake.release('set_brightness_single'));
    await view.waitForText('#quick-monitors output', '30%');
    assert.deepEqual(await argsOf(view, 'set_brightness_single'), [
      { id: DELL, percent: 50 },
      { id: DELL, percent: 30 },
    ]);
    await view.page.waitForFunction(() => !document.getElementById('quick-restore').disabled);
    await view.close();
  });

  test('no write-back under the hand; snapshots leave active sliders alone; monitors send independently', async () => {
    const view = await openQuick({ holds: ['set_brightness_single'] });
    await release(view, DELL, 50);
    await release(view, LG, 20);
    assert.equal(await view.fake(() => window.__fake.pendingCount('set_brightness_single')), 2);
    await slider(view, DELL).evaluate((input) => {
      input.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }));
      input.value = '44';
      input.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await view.emit('control-updated', snapshot({ brightness: { [DELL]: 90, [LG]: 10 } }));
    assert.equal(await slider(view, DELL).inputValue(), '44');
    assert.equal(await slider(view, LG).inputValue(), '20');
    await view.fake(() => window.__fake.release('set_brightness_single', { value: 49 }));
    await view.page.waitForFunction(() => window.__fake.calls.filter((c) => c.command === 'get_control_state').length >= 2);
    assert.equal(await slider(view, DELL).inputValue(), '44', 'the answer does not move a dragged slider');
    assert.equal(await view.page.locator('#quick-monitors output').first().textContent(), '44%');
    await view.close();
  });

  test('a refused send shows its text and the next snapshot puts the slider back', async () => {
    const view = await openQuick({ failures: { set_brightness_single: '螢幕已移除，請重新偵測' } });
    await release(view, LG, 80);
    await view.waitForText('#quick-error', '螢幕已移除，請重新偵測');
    await view.page.waitForFunction(() => document.querySelectorAll('#quick-monitors input')[1].value === '35');
    await view.close();
  });
});

describe('mouse wheel', () => {
  const startingAt = (percent) => ({
    snapshot: snapshot({ brightness: { [DELL]: percent, [LG]: 35 } }),
    monitors: threeMonitors().map((m) => (m.id === DELL ? { ...m, brightness: percent } : m)),
  });
  const sentCount = (view, count) =>
    view.page.waitForFunction(
      (n) => window.__fake.calls.filter((c) => c.command === 'set_brightness_single').length === n,
      count,
    );

  test('a notch is one step of 5 %, 1 % with Shift; smaller deltas add up; clamped to 0–100', async (t) => {
    const cases = [
      { name: 'six notches, six steps', start: 60, events: Array(6).fill(NOTCH), sent: [55, 50, 45, 40, 35, 30] },
      { name: 'a notch of the Windows engine', start: 60, events: [WINDOWS_NOTCH], sent: [55] },
      { name: 'away from the user raises it', start: 60, events: [away(NOTCH)], sent: [65] },
      { name: 'Shift: the horizontal delta stands in, 1 % a notch', start: 60, events: [SHIFT_NOTCH, away(SHIFT_NOTCH), away(SHIFT_NOTCH)], sent: [59, 60, 61] },
      { name: 'a touchpad: five fifths of a notch are one step', start: 60, events: Array(6).fill({ deltaY: 20, wheelDeltaY: -24 }), sent: [55], quietFor: 4 },
      { name: 'a turn back starts the count afresh', start: 60, events: [{ deltaY: 32, wheelDeltaY: -60 }, away(NOTCH)], sent: [65] },
      { name: 'no wheelDelta: 100 pixels a step, a line 40', start: 60, events: [{ deltaY: 3, deltaMode: 1 }, { deltaY: 80 }], sent: [55, 50] },
      { name: 'no wheelDelta: a page is one step', start: 60, events: [{ deltaY: 1, deltaMode: 2 }], sent: [55] },
      { name: '2 % goes to 0', start: 2, events: [NOTCH], sent: [0] },
      { name: '0 % sends nothing', start: 0, events: [NOTCH], sent: [] },
      { name: '100 % does not go above', start: 100, events: Array(3).fill(away(NOTCH)), sent: [] },
    ];
    for (const c of cases) {
      await t.test(c.name, async () => {
        const view = await openQuick(startingAt(c.start));
        for (const [index, init] of c.events.entries()) {
          assert.equal(await wheel(view, DELL, init), false, 'the page takes the wheel');
          if (index + 1 === c.quietFor) assert.deepEqual(await argsOf(view, 'set_brightness_single'), []);
        }
        await sentCount(view, c.sent.length);
        const sent = c.sent.map((percent) => ({ id: DELL, percent, step: 1 }));
        assert.deepEqual(await argsOf(view, 'set_brightness_single'), sent);
        await view.close();
      });
    }
  });

  test('a step chosen while one is in flight goes on from the level the monitor took', async () => {
    const view = await openQuick({ ...startingAt(100), holds: ['set_brightness_single'] });
    await wheel(view, DELL, NOTCH);
    await wheel(view, DELL, NOTCH);
    // A monitor of four levels went from 100 % to 67 % where 95 % was asked for.
    await answerInFlightSet(view, 67);
    await release(view, DELL, 40);
    await answerInFlightSet(view, 33);
    await view.fake(() => window.__fake.release('set_brightness_single'));
    await view.waitForText('#quick-monitors output', '40%');
    assert.deepEqual(await argsOf(view, 'set_brightness_single'), [
      { id: DELL, percent: 95, step: 1 },
      { id: DELL, percent: 62, step: 1 },
      { id: DELL, percent: 40 },
    ]);
    await view.close();
  });

  test('notches that collapse while one is in flight each count, and a turn back takes one off', async () => {
    const view = await openQuick({ ...startingAt(100), holds: ['set_brightness_single'] });
    for (const init of [NOTCH, NOTCH, NOTCH, away(NOTCH), NOTCH]) await wheel(view, DELL, init);
    // A monitor of ten levels went from 100 % to 90 % where 95 % was asked for.
    await answerInFlightSet(view, 90);
    assert.equal(await slider(view, DELL).inputValue(), '80', 'the slider shows the level queued');
    // Down and back up while that one is in flight: no notch is left, and the monitor stays where it went.
    await wheel(view, DELL, NOTCH);
    await wheel(view, DELL, away(NOTCH));
    await answerInFlightSet(view, 70);
    await view.fake(() => window.__fake.release('set_brightness_single'));
    await view.waitForText('#quick-monitors output', '70%');
    assert.deepEqual(await argsOf(view, 'set_brightness_single'), [
      { id: DELL, percent: 95, step: 1 },
      { id: DELL, percent: 80, step: 2 },
      { id: DELL, percent: 70 },
    ]);
    await view.close();
  });

  test('Ctrl, a sideways scroll, a disabled or a dragged slider keep the default and send nothing', async () => {
    const view = await openQuick();
    assert.equal(await wheel(view, DELL, { ...NOTCH, ctrlKey: true }), true);
    assert.equal(await wheel(view, DELL, { ...SHIFT_NOTCH, ctrlKey: true }), true);
    assert.equal(await wheel(view, DELL, { ...SHIFT_NOTCH, shiftKey: false }), true);
    assert.equal(await wheel(view, PANEL, NOTCH), true);
    await slider(view, LG).evaluate((input) => input.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true })));
    assert.equal(await wheel(view, LG, NOTCH), true);
    assert.equal(await slider(view, DELL).inputValue(), '60');
    assert.deepEqual(await argsOf(view, 'set_brightness_single'), []);
    await view.close();
  });
});

describe('restore buttons', () => {
  test('enabled only with something to restore and no slider active', async () => {
    const noProfiles = snapshot({ settings: settings({ profiles: {} }) });
    const view = await openQuick({ snapshot: noProfiles });
    assert.deepEqual(await buttons(view), {
      'quick-restore': { disabled: true, text: '恢復預設亮度', title: '請先在完整設定儲存螢幕的預設亮度', busy: null },
      'quick-restore-color': { disabled: true, text: '還原色溫，準備切換', title: '目前沒有待還原的色溫', busy: 'false' },
      'quick-refresh': { disabled: false, text: '重新偵測', title: '', busy: null },
    });
    await view.emit('control-updated', snapshot({ settings: settings({ color_baselines: { 'DEL-A0B1-1234': { preset: 5 } } }) }));
    assert.deepEqual(await buttons(view), {
      'quick-restore': { disabled: false, text: '恢復預設亮度', title: '恢復已連線且已儲存預設的螢幕', busy: null },
      'quick-restore-color': { disabled: false, text: '還原色溫，準備切換', title: '還原完成後請手動切換；未完成的項目會保留原始設定', busy: 'false' },
      'quick-refresh': { disabled: false, text: '重新偵測', title: '', busy: null },
    });
    await slider(view, LG).evaluate((input) => input.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true })));
    const dragging = await buttons(view);
    assert.deepEqual([dragging['quick-restore'].disabled, dragging['quick-restore-color'].disabled], [true, true]);
    await slider(view, LG).evaluate((input) => input.dispatchEvent(new PointerEvent('pointerup', { bubbles: true })));
    assert.equal((await buttons(view))['quick-restore'].disabled, false);
    await view.close();
  });

  test('defaults: the restorable ids in list order, progress while running, the count after', async () => {
    const view = await openQuick({ holds: ['restore_defaults'] });
    await view.page.locator('#quick-restore').click();
    await view.page.waitForFunction(() => window.__fake.pendingCount('restore_defaults') === 1);
    assert.deepEqual(await argsOf(view, 'restore_defaults'), [{ ids: [DELL, LG] }]);
    const running = await buttons(view);
    assert.deepEqual([running['quick-restore'].text, running['quick-restore'].disabled, running['quick-refresh'].disabled], ['正在恢復…', true, true]);
    assert.deepEqual(await view.page.locator('#quick-monitors input').evaluateAll((i) => i.map((x) => x.disabled)), [true, true, true]);
    await view.fake(() => window.__fake.release('restore_defaults'));
    await view.waitForText('#quick-status', '已恢復 2 個螢幕的預設亮度');
    assert.deepEqual(await view.page.locator('#quick-monitors input').evaluateAll((i) => i.map((x) => `${x.value}${x.disabled ? '!' : ''}`)), ['70', '40', '0!']);
    assert.equal(await view.text('#quick-error'), '');
    await view.close();
  });

  test('colours: each outcome has its line and the errors stand one per line', async (t) => {
    const cases = [
      [{ value: { restored: 2, errors: [] } }, '已確認還原 2 台色溫，可手動切換電腦。', ''],
      [{ value: { restored: 0, errors: [] } }, '目前沒有待還原的色溫。', ''],
      [{ value: { restored: 1, errors: ['A：寫入失敗', 'B：未連接'] } }, '已還原 1 台色溫；有未完成項目，請先確認再切換。', 'A：寫入失敗\nB：未連接'],
      [{ error: '無法鎖定原始色溫備份' }, '已還原 0 台色溫；有未完成項目，請先確認再切換。', '無法鎖定原始色溫備份'],
    ];
    const baselines = snapshot({ settings: settings({ color_baselines: { 'DEL-A0B1-1234': {}, 'GSM-5B7F-77': {} } }) });
    for (const [outcome, status, error] of cases) {
      await t.test(status, async () => {
        const view = await openQuick({ snapshot: baselines, holds: ['restore_color_temperatures'] });
        await view.page.locator('#quick-restore-color').click();
        await view.page.waitForFunction(() => window.__fake.pendingCount('restore_color_temperatures') === 1);
        const running = (await buttons(view))['quick-restore-color'];
        assert.deepEqual([running.text, running.busy, running.disabled], ['正在還原色溫…', 'true', true]);
        assert.equal((await buttons(view))['quick-restore'].text, '恢復預設亮度');
        await view.fake((o) => window.__fake.release('restore_color_temperatures', o), outcome);
        await view.waitForText('#quick-status', status);
        assert.equal(await view.text('#quick-error'), error);
        assert.equal((await buttons(view))['quick-restore-color'].busy, 'false');
        await view.close();
      });
    }
  });
});

test('the colour-restore notice counts from the event, never from the poll', async () => {
  const notice = { sequence: 4, title: '還原色溫', message: '已還原 2 台色溫', changes: [] };
  const view = await openQuick();
  await view.fake((osd) => (window.__fake.core.snapshot.osd = osd), notice);
  const polls = async () => (await view.commands()).filter((c) => c === 'get_control_state').length;
  const before = await polls();
  await view.page.clock.runFor(1500);
  assert.equal(await polls(), before + 1);
  assert.equal(await view.text('#quick-status'), READY, 'the poll leaves the status line alone');

  await view.emit('control-updated', snapshot({ osd: notice }));
  assert.equal(await view.text('#quick-status'), '已還原 2 台色溫');
  await view.emit('control-updated', snapshot({ osd: notice, settings: settings({ color_baselines: { k: {} } }) }));
  assert.equal(await view.text('#quick-status'), '仍有 1 台色溫待還原，請確認後再切換。');
  await view.emit('control-updated', snapshot({ osd: { ...notice, title: '同步亮度' } }));
  assert.equal(await view.text('#quick-status'), '仍有 1 台色溫待還原，請確認後再切換。');

  await view.fake(() => window.__fake.setFocused(false));
  const unfocused = await polls();
  await view.page.clock.runFor(4500);
  assert.equal(await polls(), unfocused, 'a hidden panel has no focus and does not poll');
  await view.close();
});

describe('scenes', () => {
  test('without scenes the section says where to save one', async () => {
    const view = await openQuick();
    assert.equal(await view.text('#quick-scenes'), '到完整設定儲存第一組情境。');
    await view.close();
  });

  test('a button per scene, the active one pressed; a click applies it with the buttons held', async () => {
    const state = snapshot({ settings: settings({ scenes: SCENES }), active_scene: 'scene-2' });
    const view = await openQuick({ snapshot: state, holds: ['automation_command'] });
    const scenes = () =>
      view.page.locator('#quick-scenes button').evaluateAll((b) => b.map((x) => `${x.textContent}:${x.getAttribute('aria-pressed')}:${x.disabled}`));
    assert.deepEqual(await scenes(), ['工作:false:false', '夜間:true:false']);
    await view.page.locator('#quick-scenes button', { hasText: '工作' }).click();
    assert.deepEqual(await scenes(), ['工作:false:true', '夜間:true:true']);
    assert.deepEqual(await argsOf(view, 'automation_command'), [{ command: { kind: 'apply_scene', id: 'scene-1' } }]);
    await view.fake(() => window.__fake.release('automation_command'));
    await view.page.waitForFunction(() => document.querySelector('#quick-scenes button').getAttribute('aria-pressed') === 'true');
    assert.deepEqual(await scenes(), ['工作:true:false', '夜間:false:false']);

    await view.fake(() => window.__fake.unhold('automation_command'));
    await view.fake(() => window.__fake.fail('automation_command', '情境不存在'));
    await view.page.locator('#quick-scenes button', { hasText: '夜間' }).click();
    await view.waitForText('#quick-error', '情境不存在');
    await view.close();
  });
});

test('settings, the close button and Escape ask the window; a refusal shows its text', async () => {
  const view = await openQuick();
  await view.page.locator('#quick-settings').click();
  await view.page.locator('#quick-close').click();
  await view.page.keyboard.press('Escape');
  await view.page.waitForFunction(() => window.__fake.calls.filter((c) => c.command === 'quick_panel_action').length === 3);
  assert.deepEqual(await argsOf(view, 'quick_panel_action'), [{ action: 'settings' }, { action: 'hide' }, { action: 'hide' }]);
  await view.fake(() => window.__fake.fail('quick_panel_action', '視窗已關閉'));
  await view.page.keyboard.press('Escape');
  await view.waitForText('#quick-error', '視窗已關閉');
  await view.close();
});

test('opening reloads from the cache, the refresh detects afresh, a failed list keeps the cards', async () => {
  const view = await openQuick();
  await view.fake(() => window.__fake.core.monitors.pop());
  await view.emit('quick-panel-opened', null);
  await view.waitForText('#quick-status', '2 個螢幕 · 滑桿滾輪 ±5% · Shift ±1%');
  await view.fake(() => window.__fake.fail('list_monitors', '螢幕偵測失敗：存取被拒'));
  await view.page.locator('#quick-refresh').click();
  await view.waitForText('#quick-status', '無法讀取螢幕');
  assert.equal(await view.text('#quick-error'), '螢幕偵測失敗：存取被拒');
  assert.equal(await view.page.locator('article.quick-monitor').count(), 2);
  assert.equal(await view.page.locator('#quick-refresh').isDisabled(), false);
  await view.fake(() => window.__fake.core.monitors.splice(0));
  await view.fake(() => window.__fake.pass('list_monitors'));
  await view.page.locator('#quick-refresh').click();
  await view.waitForText('#quick-status', '沒有偵測到螢幕，請確認連接後重新偵測。');
  assert.deepEqual((await appCommands(view)).filter((c) => c.endsWith('monitors')), ['quick_monitors', 'quick_monitors', 'list_monitors', 'list_monitors']);
  await view.close();
});

test('a load never runs while a slider sends', async () => {
  const view = await openQuick({ holds: ['set_brightness_single'] });
  await release(view, DELL, 50);
  await view.emit('quick-panel-opened', null);
  assert.equal((await appCommands(view)).filter((c) => c === 'quick_monitors').length, 1);
  await view.close();
});

test('a refused listen shows its text', async () => {
  const view = await openQuick({ failures: { 'shell:event_listen': '不允許監聽事件' } });
  await view.waitForText('#quick-error', '不允許監聽事件');
  await view.close();
});

test('outside the shell the list cannot be read and nothing is listened to', async () => {
  const view = await openQuick({ inside: false, ready: false });
  await view.waitForText('#quick-status', '無法讀取螢幕');
  assert.match(await view.text('#quick-error'), /^Error: 此網頁僅供介面預覽。/);
  assert.deepEqual((await view.commands()).filter((c) => c.startsWith('shell:')), []);
  await view.close();
});
