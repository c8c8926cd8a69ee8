import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { DELL, LG, PANEL, defaultBindings, details, monitorEntry, settings, snapshot } from './support/fixtures.mjs';
import { launchBrowser, openPage, openSettings } from './support/harness.mjs';

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser.close());

const card = (view, name) => view.page.locator('article.monitor', { has: view.page.locator('h3', { hasText: name }) });
const sliderOf = (view, name) => card(view, name).locator('input[type=range]');

// Moves a slider the way a pointer does: press, move, release.
async function dragTo(view, name, value, { release = true } = {}) {
  await sliderOf(view, name).evaluate(
    (input, [v, r]) => {
      input.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }));
      input.value = String(v);
      input.dispatchEvent(new Event('input', { bubbles: true }));
      if (r) {
        input.dispatchEvent(new PointerEvent('pointerup', { bubbles: true }));
        input.dispatchEvent(new Event('change', { bubbles: true }));
      }
    },
    [value, release],
  );
}

const argsOf = async (view, command) => (await view.calls()).filter((c) => c.command === command).map((c) => c.args);
const brightnessUpdate = (levels) => snapshot({ brightness: levels });

test('lists every monitor with its details', async () => {
  // Here and below, the paused clock keeps the 1500 ms poll from answering in the middle of a test.
  const view = await openSettings(browser, { clock: true });
  assert.equal(await view.text('#status'), '偵測到 3 個螢幕');
  const commands = (await view.commands()).filter((c) => !c.startsWith('shell:') && c !== 'get_appearance');
  // A slow run may let polls of the control state follow the load; nothing else may.
  const load = commands.filter((command, index) => index < 2 || command !== 'get_control_state');
  assert.deepEqual(load, ['list_monitors', 'get_control_state']);
  const cards = await view.page.locator('article.monitor').evaluateAll((articles) =>
    articles.map((article) => ({
      name: article.querySelector('h3').textContent,
      meta: article.querySelector('.meta').textContent,
      identify: article.querySelector('button.identify').getAttribute('aria-label'),
      specs: [...article.querySelectorAll('.specs > div')].map(
        (row) => `${row.querySelector('dt').textContent}=${row.querySelector('dd').textContent}`,
      ),
      notes: [...article.querySelectorAll('.info-note')].map((p) => p.textContent),
      errors: [...article.querySelectorAll('p.error')].map((p) => p.textContent).filter(Boolean),
      slider: article.querySelector('input[type=range]')?.getAttribute('aria-label') ?? null,
      output: article.querySelector('output')?.textContent ?? null,
      summary: article.querySelector('.preset-summary')?.textContent ?? null,
      buttons: [...article.querySelectorAll('.preset-actions button')].map((b) => `${b.textContent}:${b.disabled}`),
      autoRestore: article.querySelector('.presets .toggle input')?.checked ?? null,
    })),
  );
  assert.deepEqual(cards, [
    {
      name: 'DELL U2720Q',
      meta: 'DISPLAY 1 · 主螢幕 · DDC/CI 已連線',
      identify: '識別螢幕 1 DELL U2720Q',
      specs: ['解析度=3840 × 2160', '更新率=59.95 Hz', '連接方式=DisplayPort', '廠商代碼=DEL', '桌面位置=X 0 · Y 0', '顯示器=螢幕 1'],
      notes: ['重新連接或外部亮度改變後，每 5 秒檢查並恢復。Sorivane 的臨時調整會保留。'],
      errors: [],
      slider: 'DELL U2720Q 亮度',
      output: '60%',
      summary: '預設亮度 70%',
      buttons: ['將目前亮度存為預設:false', '恢復預設:false'],
      autoRestore: true,
    },
    {
      name: 'LG 27GL850',
      meta: 'DISPLAY 2 · DDC/CI 已連線',
      identify: '識別螢幕 2 LG 27GL850',
      specs: ['解析度=2560 × 1440', '更新率=144 Hz', '連接方式=HDMI', '廠商代碼=GSM', '桌面位置=X -1920 · Y 0', '顯示器=螢幕 2'],
      notes: [
        '重新連接或外部亮度改變後，每 5 秒檢查並恢復。Sorivane 的臨時調整會保留。',
        '此螢幕未回報輸入來源。若切換器保持兩端 DDC 控制通道，自動恢復可能影響另一台電腦；此時請關閉自動恢復，改用快捷鍵。',
      ],
      errors: [],
      slider: 'LG 27GL850 亮度',
      output: '35%',
      summary: '預設亮度 40%',
      buttons: ['將目前亮度存為預設:false', '恢復預設:false'],
      autoRestore: false,
    },
    {
      name: '內建顯示器',
      meta: 'DISPLAY 3 · 亮度無法控制',
      identify: '識別螢幕 3 內建顯示器',
      specs: ['解析度=無法取得', '更新率=無法取得', '連接方式=無法取得', '廠商代碼=無法取得', '桌面位置=X 3840 · Y 0', '顯示器=螢幕 3'],
      notes: ['筆電內建面板不經由 DDC/CI 調整'],
      errors: ['請在螢幕選單開啟 DDC/CI，並確認連接方式支援。'],
      slider: null,
      output: null,
      summary: null,
      buttons: [],
      autoRestore: null,
    },
  ]);
  await view.close();
});

test('card variants', async (t) => {
  const cases = [
    {
      name: 'an uncontrollable monitor shows the core error',
      entry: monitorEntry({ brightness: null, error: 'DDC/CI 沒有回應' }),
      check: { error: 'DDC/CI 沒有回應', slider: false },
    },
    {
      name: 'no stable key: no saving, no automatic restore',
      entry: monitorEntry({ details: details({ persistent_id: '' }) }),
      check: { note: '系統未提供唯一識別，無法儲存此螢幕的預設值。', buttons: [true, true], toggle: false },
    },
    {
      name: 'a stable key without a saved default',
      entry: monitorEntry({ details: details({ persistent_id: 'NEW-1' }) }),
      check: { summary: '尚未儲存預設亮度', buttons: [false, true], toggle: false },
    },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const view = await openSettings(browser, { monitors: [c.entry] });
      const shown = await view.page.locator('article.monitor').evaluate((article) => ({
        errors: [...article.querySelectorAll('p.error')].map((p) => p.textContent).filter(Boolean),
        notes: [...article.querySelectorAll('.info-note')].map((p) => p.textContent),
        slider: article.querySelector('input[type=range]') !== null,
        summary: article.querySelector('.preset-summary')?.textContent,
        buttons: [...article.querySelectorAll('.preset-actions button')].map((b) => b.disabled),
        toggle: article.querySelector('.presets .toggle') !== null,
      }));
      if ('error' in c.check) assert.deepEqual(shown.errors, [c.check.error]);
      if ('slider' in c.check) assert.equal(shown.slider, c.check.slider);
      if ('note' in c.check) assert.ok(shown.notes.includes(c.check.note), shown.notes.join());
      if ('summary' in c.check) assert.equal(shown.summary, c.check.summary);
      if ('buttons' in c.check) assert.deepEqual(shown.buttons, c.check.buttons);
      if ('toggle' in c.check) assert.equal(shown.toggle, c.check.toggle);
      await view.close();
    });
  }
});

test('an empty list says so and shows no cards', async () => {
  const view = await openSettings(browser, { monitors: [] });
  assert.equal(await view.text('#status'), '未偵測到可列舉的實體螢幕。請確認連接後重新偵測。');
  assert.equal(await view.page.locator('article.monitor').count(), 0);
  await view.close();
});

test('a failed load shows the core text in the status line', async () => {
  const view = await openPage(browser, { failures: { list_monitors: '螢幕偵測失敗：存取被拒 (os error 5)' } });
  await view.waitForText('#status', '螢幕偵測失敗：存取被拒 (os error 5)');
  assert.equal(await view.page.locator('#refresh').isDisabled(), false);
  await view.close();
});

describe('brightness slider', () => {
  test('a release sends the number and shows what the core set', async () => {
    const view = await openSettings(browser, { holds: ['set_brightness'], clock: true });
    await dragTo(view, 'DELL', 80);
    const line = card(view, 'DELL').locator('.slider-row + p.error');
    assert.equal(await line.textContent(), '正在調整…');
    assert.equal(await sliderOf(view, 'DELL').isDisabled(), true);
    assert.equal(await view.page.locator('#refresh').isDisabled(), true);
    assert.deepEqual(await argsOf(view, 'set_brightness'), [{ id: DELL, percent: 80 }]);
    await view.fake(() => window.__fake.release('set_brightness', { value: 78 }));
    await view.waitForText(`article.monitor:first-child output`, '78%');
    assert.equal(await sliderOf(view, 'DELL').inputValue(), '78');
    assert.equal(await line.textContent(), '');
    assert.equal(await view.page.locator('#refresh').isDisabled(), false);
    await view.close();
  });

  test('a refusal puts the slider back and shows the text unchanged', async () => {
    const view = await openSettings(browser, { failures: { set_brightness: '螢幕已移除' } });
    await dragTo(view, 'LG', 90);
    const line = card(view, 'LG').locator('.slider-row + p.error');
    await view.page.waitForFunction(() => document.querySelectorAll('article.monitor')[1].querySelector('.slider-row + p.error').textContent !== '正在調整…');
    assert.equal(await line.textContent(), '螢幕已移除');
    assert.equal(await sliderOf(view, 'LG').inputValue(), '35');
    assert.equal(await card(view, 'LG').locator('output').textContent(), '35%');
    assert.equal(await sliderOf(view, 'LG').isDisabled(), false);
    assert.equal(await view.page.locator('#refresh').isDisabled(), false);
    await view.close();
  });

  describe('keeps the keyboard across its own steps', () => {
    const isFocused = (locator) => locator.evaluate((element) => element === document.activeElement);
    // Settles the held step and waits until the slider is enabled again.
    async function finishStep(view) {
      await view.fake(() => window.__fake.release('set_brightness'));
      await view.page.waitForFunction(() => !document.querySelector('article.monitor input[type=range]').disabled);
    }

    test('each arrow press makes a step', async () => {
      const view = await openSettings(browser, { holds: ['set_brightness'], clock: true });
      const slider = sliderOf(view, 'DELL');
      await slider.focus();
      for (let press = 0; press < 3; press += 1) {
        await view.page.keyboard.press('ArrowRight');
        assert.equal(await slider.isDisabled(), true, `press ${press + 1} is being sent`);
        await finishStep(view);
        assert.equal(await isFocused(slider), true, `the slider has the keys after step ${press + 1}`);
      }
      assert.deepEqual((await argsOf(view, 'set_brightness')).map((args) => args.percent), [61, 62, 63]);
      assert.equal(await card(view, 'DELL').locator('output').textContent(), '63%');
      await view.close();
    });

    test('the focus the user moved during a step stays where it went', async () => {
      const moves = {
        'to another control': async (view) => card(view, 'DELL').locator('button.identify').focus(),
        // A click on no control moves the focus to the page body.
        'by a click on the card\'s name': async (view) => card(view, 'DELL').locator('h3').click(),
      };
      for (const [what, move] of Object.entries(moves)) {
        const view = await openSettings(browser, { holds: ['set_brightness'], clock: true });
        const slider = sliderOf(view, 'DELL');
        await slider.focus();
        await view.page.keyboard.press('ArrowRight');
        await move(view);
        const focused = await view.page.evaluate(() => document.activeElement?.outerHTML.slice(0, 40));
        await finishStep(view);
        assert.equal(await isFocused(slider), false, what);
        assert.equal(await view.page.evaluate(() => document.activeElement?.outerHTML.slice(0, 40)), focused, what);
        await view.close();
      }
    });
  });

  test('snapshots do not move a slider under the hand or under its own command', async () => {
    const view = await openSettings(browser, { holds: ['set_brightness'], clock: true });
    await dragTo(view, 'DELL', 20, { release: false });
    await view.emit('control-updated', brightnessUpdate({ [DELL]: 90, [LG]: 10 }));
    assert.equal(await sliderOf(view, 'DELL').inputValue(), '20');
    assert.equal(await card(view, 'DELL').locator('output').textContent(), '20%');
    assert.equal(await sliderOf(view, 'LG').inputValue(), '10', 'the other slider follows');

    await sliderOf(view, 'DELL').evaluate((input) => input.dispatchEvent(new Event('change', { bubbles: true })));
    await view.emit('control-updated', brightnessUpdate({ [DELL]: 91 }));
    assert.equal(await sliderOf(view, 'DELL').inputValue(), '20');
    await view.fake(() => window.__fake.release('set_brightness'));
    await view.waitForText('article.monitor:first-child output', '20%');
    await view.emit('control-updated', brightnessUpdate({ [DELL]: 55 }));
    assert.equal(await sliderOf(view, 'DELL').inputValue(), '55');
    await view.close();
  });
});

describe('saved defaults', () => {
  const cases = [
    ['將目前亮度存為預設', 'save_default'],
    ['恢復預設', 'restore_default'],
  ];
  for (const [button, command] of cases) {
    test(`"${button}" calls ${command} and reloads`, async () => {
      const view = await openSettings(browser, { holds: [command] });
      await card(view, 'LG').getByRole('button', { name: button }).click();
      assert.equal(await card(view, 'LG').locator('.slider-row + p.error').textContent(), '處理中…');
      assert.deepEqual(
        await card(view, 'LG').locator('.preset-actions button').evaluateAll((b) => b.map((x) => x.disabled)),
        [true, true],
      );
      assert.equal(await sliderOf(view, 'LG').isDisabled(), true);
      assert.deepEqual(await argsOf(view, command), [{ id: LG }]);
      await view.fake((c) => window.__fake.release(c), command);
      await view.page.waitForFunction(() => window.__fake.calls.filter((c) => c.command === 'list_monitors').length === 2);
      await view.waitForText('#status', '偵測到 3 個螢幕');
      await view.close();
    });
  }

  test('the rebuilt cards keep the place the page was scrolled to', async () => {
    const view = await openSettings(browser, { holds: ['save_default'] });
    const save = view.page.getByRole('button', { name: '將目前亮度存為預設' });
    const last = view.page.locator('article.monitor').filter({ has: save }).last();
    const name = await last.locator('h3').textContent();
    await last.evaluate((article) => article.scrollIntoView({ block: 'start' }));
    const scrolled = await view.page.evaluate(() => window.scrollY);
    assert.ok(scrolled > 0, 'the last card lies below the first screen');
    await last.getByRole('button', { name: '將目前亮度存為預設' }).click();
    // The reload waits for the core with the cards gone, long enough for the page to lay itself out.
    await view.fake((c) => window.__fake.hold(c), 'list_monitors');
    await view.fake((c) => window.__fake.release(c), 'save_default');
    await view.page.waitForFunction(() => window.__fake.pendingCount('list_monitors') === 1);
    assert.equal(await view.page.evaluate(() => document.querySelectorAll('article.monitor').length), 0);
    await view.fake((c) => window.__fake.release(c), 'list_monitors');
    await view.waitForText('#status', '偵測到 3 個螢幕');
    assert.equal(await view.page.evaluate(() => window.scrollY), scrolled);
    const box = await card(view, name).boundingBox();
    assert.ok(Math.abs(box.y) < 1, `the card is still at the top of the view (top at ${box.y})`);
    await view.close();
  });

  test('a refusal shows its text and restores the buttons as built', async () => {
    const view = await openSettings(browser, { failures: { restore_default: '請先儲存預設亮度' } });
    await card(view, 'DELL').getByRole('button', { name: '恢復預設' }).click();
    await view.page.waitForFunction(() => document.querySelector('.slider-row + p.error').textContent === '請先儲存預設亮度');
    assert.deepEqual(
      await card(view, 'DELL').locator('.preset-actions button').evaluateAll((b) => b.map((x) => x.disabled)),
      [false, false],
    );
    assert.equal(await sliderOf(view, 'DELL').isDisabled(), false);
    assert.equal((await view.commands()).filter((c) => c === 'list_monitors').length, 1);
    await view.close();
  });

  test('the automatic-restore switch sends the key and the new state; a refusal flips it back', async () => {
    const view = await openSettings(browser);
    await card(view, 'LG').getByRole('checkbox', { name: '自動恢復預設亮度' }).check();
    assert.deepEqual(await argsOf(view, 'set_auto_restore'), [{ key: 'GSM-5B7F-77', enabled: true }]);
    await view.page.waitForFunction(() => window.__fake.calls.filter((c) => c.command === 'list_monitors').length === 2);
    await view.waitForText('#status', '偵測到 3 個螢幕');

    await view.fake(() => window.__fake.fail('set_auto_restore', '無法寫入 profiles.json'));
    const box = card(view, 'LG').getByRole('checkbox', { name: '自動恢復預設亮度' });
    assert.equal(await box.isChecked(), true);
    await box.click();
    await view.page.waitForFunction(() => document.querySelectorAll('.slider-row + p.error')[1].textContent === '無法寫入 profiles.json');
    assert.equal(await box.isChecked(), true);
    assert.equal(await box.isDisabled(), false);
    await view.close();
  });

  test('the monitor errors of the snapshot fill the automatic-restore lines', async () => {
    const view = await openSettings(browser, { clock: true });
    await view.emit('control-updated', snapshot({ monitor_errors: { 'DEL-A0B1-1234': '自動恢復失敗：DDC/CI 沒有回應' } }));
    assert.equal(await card(view, 'DELL').locator('.presets p.error').textContent(), '自動恢復失敗：DDC/CI 沒有回應');
    await view.emit('control-updated', snapshot());
    assert.equal(await card(view, 'DELL').locator('.presets p.error').textContent(), '');
    await view.close();
  });
});

test('identify calls the core and shows a refusal in its own line', async () => {
  const view = await openSettings(browser, { failures: { identify_monitor: '螢幕已移除，請重新偵測' } });
  await card(view, 'LG').getByRole('button', { name: '識別螢幕 2 LG 27GL850' }).click();
  await view.page.waitForFunction(() => document.querySelectorAll('article.monitor')[1].querySelector('.specs + p.error').textContent !== '');
  assert.equal(await card(view, 'LG').locator('.specs + p.error').textContent(), '螢幕已移除，請重新偵測');
  assert.deepEqual(await argsOf(view, 'identify_monitor'), [{ id: LG }]);
  await view.close();
});

test('"重新偵測" during a load does nothing', async () => {
  const view = await openPage(browser, { holds: ['list_monitors'] });
  await view.page.waitForFunction(() => window.__fake.pendingCount('list_monitors') === 1);
  assert.equal(await view.text('#status'), '正在讀取螢幕，請稍候…');
  assert.equal(await view.page.locator('#refresh').isDisabled(), true);
  await view.page.locator('#refresh').evaluate((button) => {
    button.disabled = false;
    button.click();
  });
  assert.equal(await view.fake(() => window.__fake.pendingCount('list_monitors')), 1);
  await view.fake(() => window.__fake.release('list_monitors'));
  await view.waitForText('#status', '偵測到 3 個螢幕');
  assert.equal((await view.commands()).filter((c) => c === 'list_monitors').length, 1);
  await view.close();
});

test('a change that lands during a load reloads once more after it', async () => {
  const view = await openSettings(browser, { holds: ['save_default'] });
  await card(view, 'DELL').getByRole('button', { name: '將目前亮度存為預設' }).click();
  await view.fake(() => window.__fake.hold('list_monitors'));
  await view.page.locator('#refresh').click();
  await view.fake(() => window.__fake.release('save_default'));
  await view.fake(() => window.__fake.unhold('list_monitors'));
  await view.fake(() => window.__fake.release('list_monitors'));
  await view.page.waitForFunction(() => window.__fake.calls.filter((c) => c.command === 'list_monitors').length === 3);
  await view.waitForText('#status', '偵測到 3 個螢幕');
  await view.close();
});

describe('control state', () => {
  test('errors, last action and the shortcut summary', async (t) => {
    const cases = [
      [{ storage_error: '無法讀取預設值：拒絕存取', shortcuts_error: '快捷鍵已被其他程式使用' }, '#control-error', '無法讀取預設值：拒絕存取；快捷鍵已被其他程式使用'],
      [{ storage_error: '', shortcuts_error: '快捷鍵已被其他程式使用' }, '#control-error', '快捷鍵已被其他程式使用'],
      [{ last_action: '已儲存 DELL U2720Q 的預設亮度 60%' }, '#last-action', '已儲存 DELL U2720Q 的預設亮度 60%'],
      [{}, '#shortcut-summary', 'Ctrl+Alt+↑／Ctrl+Alt+↓：±5% · Ctrl+Alt+0：恢復預設 · Ctrl+Alt+S：切換情境'],
      [
        { settings: settings({ bindings: defaultBindings({ increase: 'Ctrl+Alt+ArrowLeft', decrease: 'Ctrl+Shift+KeyB', restore: 'Alt+Digit9', cycle_scene: 'Win+F5', step: 12 }) }) },
        '#shortcut-summary',
        'Ctrl+Alt+ArrowLeft／Ctrl+Shift+B：±12% · Alt+9：恢復預設 · Win+F5：切換情境',
      ],
      [{ settings: settings({ shortcuts_enabled: false }) }, '#shortcuts', false],
    ];
    const view = await openSettings(browser, { clock: true });
    for (const [fields, selector, expected] of cases) {
      await t.test(`${selector} ${JSON.stringify(fields).slice(0, 60)}`, async () => {
        await view.emit('control-updated', snapshot(fields));
        const shown = selector === '#shortcuts' ? await view.page.locator(selector).isChecked() : await view.text(selector);
        assert.equal(shown, expected);
      });
    }
    await view.close();
  });

  test('polls every 1500 ms only while focused; events are followed without focus', async () => {
    const view = await openSettings(browser, { clock: true });
    const polls = async () => (await view.commands()).filter((c) => c === 'get_control_state').length;
    const before = await polls();
    await view.page.clock.runFor(1500);
    assert.equal(await polls(), before + 1);
    await view.fake(() => (window.__fake.core.snapshot.brightness[window.__fake.core.monitors[0].id] = 12));
    await view.page.clock.runFor(1500);
    await view.waitForText('article.monitor:first-child output', '12%');

    await view.fake(() => window.__fake.setFocused(false));
    const unfocused = await polls();
    await view.page.clock.runFor(4500);
    assert.equal(await polls(), unfocused);
    await view.emit('control-updated', brightnessUpdate({ [DELL]: 44 }));
    assert.equal(await view.text('article.monitor:first-child output'), '44%');

    await view.fake(() => window.__fake.setFocused(true));
    await view.fake(() => window.__fake.fail('get_control_state', 'poisoned lock: another task failed inside'));
    await view.page.clock.runFor(1500);
    await view.waitForText('#control-error', 'poisoned lock: another task failed inside');
    await view.close();
  });

  test('a poll that brings the shown snapshot again touches nothing; one after a failure renders', async () => {
    const view = await openSettings(browser, { clock: true });
    const polls = async () => (await view.commands()).filter((c) => c === 'get_control_state').length;
    await view.page.evaluate(() => {
      window.__mutations = 0;
      new MutationObserver((records) => (window.__mutations += records.length)).observe(document.body, {
        subtree: true,
        childList: true,
        characterData: true,
        attributes: true,
      });
    });
    const before = await polls();
    await view.page.clock.runFor(1500);
    assert.equal(await polls(), before + 1);
    // The fake answers at once; a few turns of the page's job queue let the answer land.
    await view.page.evaluate(async () => {
      for (let i = 0; i < 10; i += 1) await Promise.resolve();
    });
    assert.equal(await view.page.evaluate(() => window.__mutations), 0);

    await view.fake(() => window.__fake.fail('get_control_state', 'poisoned lock: another task failed inside'));
    await view.page.clock.runFor(1500);
    await view.waitForText('#control-error', 'poisoned lock: another task failed inside');
    await view.fake(() => window.__fake.pass('get_control_state'));
    await view.page.clock.runFor(1500);
    await view.waitForText('#control-error', '');
    await view.close();
  });

  test('at most one poll waits at a time', async () => {
    const view = await openSettings(browser, { clock: true });
    await view.fake(() => window.__fake.hold('get_control_state'));
    await view.page.clock.runFor(4500);
    assert.equal(await view.fake(() => window.__fake.pendingCount('get_control_state')), 1);
    await view.close();
  });
});

describe('shortcut switch', () => {
  // The control state was read again after the switch's command (other calls may follow it).
  const stateReadAfterSwitch = () => {
    const calls = window.__fake.calls.map((call) => call.command);
    return calls.lastIndexOf('get_control_state') > calls.indexOf('set_shortcuts') && calls.includes('set_shortcuts');
  };
  test('sends only the new state, then shows what the core keeps', async () => {
    const view = await openSettings(browser);
    await view.page.locator('#shortcuts').uncheck();
    await view.page.waitForFunction(() => !document.getElementById('shortcuts').disabled);
    assert.deepEqual(await argsOf(view, 'set_shortcuts'), [{ enabled: false }]);
    await view.page.waitForFunction(stateReadAfterSwitch);
    assert.equal(await view.page.locator('#shortcuts').isChecked(), false);
    await view.close();
  });

  test('a refusal leaves the saved state and keeps its text when the core records none', async () => {
    const view = await openSettings(browser, { failures: { set_shortcuts: '無法寫入 profiles.json：磁碟已滿' }, clock: true });
    await view.page.locator('#shortcuts').click();
    await view.page.waitForFunction(stateReadAfterSwitch);
    await view.waitForText('#control-error', '無法寫入 profiles.json：磁碟已滿');
    assert.equal(await view.page.locator('#shortcuts').isChecked(), true);
    await view.close();
  });

  test('a refusal the core records shows the core errors', async () => {
    const view = await openSettings(browser, { failures: { set_shortcuts: '不同動作不能使用相同快捷鍵' } });
    await view.fake(() => (window.__fake.core.snapshot.shortcuts_error = '無效的快捷鍵 Ctrl+Q：未知的按鍵'));
    await view.page.locator('#shortcuts').click();
    await view.waitForText('#control-error', '無效的快捷鍵 Ctrl+Q：未知的按鍵');
    await view.close();
  });
});
