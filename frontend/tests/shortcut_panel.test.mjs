import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { defaultBindings, details, monitorEntry, settings, snapshot, threeMonitors } from './support/fixtures.mjs';
import { launchBrowser, openSettings } from './support/harness.mjs';

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser.close());

const SUMMARY = '自訂快捷鍵與亮度浮層';
const COLOR = '還原色溫，準備切換（選填）';
const PREPARING = '正在準備錄製…';
const RECORDING = '按下組合鍵';
const NEEDS_MODIFIER = '請搭配 Ctrl、Alt 或 Win';

const withBindings = (bindings, extra = {}) =>
  snapshot({ settings: settings({ bindings: defaultBindings(bindings), ...extra }) });

const panelOf = (view) => view.page.locator('details.feature-panel', { has: view.page.locator('summary', { hasText: SUMMARY }) });
const recorder = (view, caption) => view.page.getByRole('textbox', { name: caption, exact: true });
const lineText = (view) => panelOf(view).locator('form > p.error').textContent();
const saveButton = (view) => panelOf(view).getByRole('button', { name: '儲存快捷鍵' });
const previewButton = (view) => panelOf(view).getByRole('button', { name: '預覽亮度浮層' });
const osdSwitch = (view) => panelOf(view).getByRole('checkbox', { name: '調整亮度時顯示浮層（主螢幕）' });
const argsOf = async (view, command) => (await view.calls()).filter((c) => c.command === command).map((c) => c.args);
const loads = async (view) => (await view.commands()).filter((c) => c === 'list_monitors').length;
const isFocused = (field) => field.evaluate((input) => document.activeElement === input);
const placeholderIs = (view, caption, text) =>
  view.page.waitForFunction(([c, t]) => document.querySelector(`input[aria-label="${c}"]`).placeholder === t, [caption, text]);

async function openPanel(options = {}) {
  const view = await openSettings(browser, options);
  await panelOf(view).locator('summary').click();
  return view;
}

// Focuses a recorder and waits until the core has confirmed the suspension.
async function armed(view, caption) {
  const field = recorder(view, caption);
  await field.focus();
  await placeholderIs(view, caption, RECORDING);
  return field;
}

// Resolves once the load a successful action runs has finished.
async function reloaded(view) {
  await view.page.waitForFunction(() => window.__fake.calls.filter((c) => c.command === 'list_monitors').length === 2);
  await view.waitForText('#status', '偵測到 3 個螢幕');
}

test('the panel as built from the saved settings', async () => {
  const markup = '<img src=x onerror="window.__injected=1">';
  const monitors = [
    ...threeMonitors(),
    monitorEntry({ id: 'dup', name: 'DELL again', details: details({ persistent_id: 'DEL-A0B1-1234' }) }),
    monitorEntry({ id: 'dark', name: markup, brightness: null, details: details({ persistent_id: 'TV-1' }) }),
  ];
  const view = await openSettings(browser, {
    monitors,
    snapshot: withBindings({ restore_color: null, step: 7 }, { osd_enabled: false }),
  });
  const built = await panelOf(view).evaluate((details) => {
    const body = details.querySelector('.feature-body');
    const form = body.querySelector('form');
    const field = (label) => ({
      caption: label.querySelector('span').textContent,
      control: label.lastElementChild.tagName,
      aria: label.lastElementChild.getAttribute('aria-label'),
    });
    return {
      open: details.open,
      body: [...body.children].map((child) => `${child.tagName}.${child.className}:${child.tagName === 'FORM' ? '' : child.textContent}`),
      form: [...form.children].map((child) =>
        child.classList.contains('form-field') ? field(child) : `${child.tagName}.${child.className}:${child.textContent}`,
      ),
      recorders: [...form.querySelectorAll('input.key-recorder')].map((i) => `${i.value}|${i.readOnly}|${i.type}`),
      step: (({ min, max, required, value, type }) => ({ min, max, required, value, type }))(form.querySelector('input[type=number]')),
      targets: [...form.querySelectorAll('select option')].map((o) => `${o.textContent}=${o.value}`),
      target: form.querySelector('select').value,
      osd: body.querySelector('.toggle input').checked,
    };
  });
  assert.deepEqual(built, {
    open: false,
    body: [
      'P.info-note:點選欄位後直接按組合鍵。重複、無效或被其他程式佔用的按鍵會顯示錯誤，並保留原本設定。',
      'FORM.:',
      'P.info-note:色溫還原快捷鍵預設未設定；可錄製組合鍵，或在該欄位按 Delete／Backspace 清除。它會還原所有待還原的色溫，不受亮度目標限制。',
      'LABEL.toggle:調整亮度時顯示浮層（主螢幕）',
      'BUTTON.:預覽亮度浮層',
    ],
    form: [
      { caption: '增加亮度', control: 'INPUT', aria: '增加亮度' },
      { caption: '降低亮度', control: 'INPUT', aria: '降低亮度' },
      { caption: '恢復預設', control: 'INPUT', aria: '恢復預設' },
      { caption: '循環切換情境', control: 'INPUT', aria: '循環切換情境' },
      { caption: COLOR, control: 'INPUT', aria: COLOR },
      { caption: '每次調整幅度（%）', control: 'INPUT', aria: '每次調整幅度（%）' },
      { caption: '亮度快捷鍵控制對象', control: 'SELECT', aria: '亮度快捷鍵控制對象' },
      'BUTTON.:儲存快捷鍵',
      'P.info-note:長按增加／降低亮度快捷鍵可連續調整；放開主按鍵或必要的組合鍵即停止連發。每次幅度沿用上方設定；恢復預設與切換情境只觸發一次。',
      'P.info-note:選擇游標所在螢幕後，增加、降低及恢復預設只作用於按鍵當下游標所在的螢幕，不連動同步群組。循環情境仍套用整組情境。',
      'P.error:',
    ],
    recorders: [
      'Ctrl+Alt+ArrowUp|true|text',
      'Ctrl+Alt+ArrowDown|true|text',
      'Ctrl+Alt+Digit0|true|text',
      'Ctrl+Alt+KeyS|true|text',
      '|true|text',
    ],
    step: { min: '1', max: '20', required: true, value: '7', type: 'number' },
    targets: [
      '全部螢幕／已啟用的同步群組=',
      '游標所在螢幕（單獨調整）=@cursor',
      'DELL U2720Q=DEL-A0B1-1234',
      'LG 27GL850=GSM-5B7F-77',
      `${markup}=TV-1`,
    ],
    target: '',
    osd: false,
  });
  assert.equal(await panelOf(view).locator('form p.error').getAttribute('role'), 'status');
  assert.equal(await view.page.evaluate(() => window.__injected ?? null), null);
  await view.close();
});

test('the target select shows the saved target', async (t) => {
  const cases = [
    ['@cursor', '@cursor', null],
    ['GSM-5B7F-77', 'GSM-5B7F-77', null],
    ['GONE-KEY', 'GONE-KEY', '未連接的指定螢幕=GONE-KEY'],
  ];
  for (const [target, selected, extra] of cases) {
    await t.test(target, async () => {
      const view = await openSettings(browser, { snapshot: withBindings({ target }) });
      const select = panelOf(view).locator('select');
      assert.equal(await select.inputValue(), selected);
      const options = await select.locator('option').evaluateAll((all) => all.map((o) => `${o.textContent}=${o.value}`));
      assert.equal(options.length, extra ? 5 : 4);
      if (extra) assert.equal(options.at(-1), extra);
      await view.close();
    });
  }
});

describe('recording', () => {
  const INCREASE = '增加亮度';
  // caption, keys pressed once armed, the value afterwards, the error line, whether the field still records.
  const cases = [
    [INCREASE, ['Control+Alt+ArrowLeft'], 'Ctrl+Alt+ArrowLeft', '', false],
    [INCREASE, ['Shift+Meta+F9'], 'Shift+Super+F9', '', false],
    [INCREASE, ['Shift+KeyA'], 'Ctrl+Alt+ArrowUp', NEEDS_MODIFIER, true],
    [INCREASE, ['Control'], 'Ctrl+Alt+ArrowUp', '', true],
    [INCREASE, ['Escape'], 'Ctrl+Alt+ArrowUp', '', false],
    [INCREASE, ['Delete'], 'Ctrl+Alt+ArrowUp', NEEDS_MODIFIER, true],
    [INCREASE, ['Control+Delete'], 'Ctrl+Delete', '', false],
    [INCREASE, ['Enter'], 'Ctrl+Alt+ArrowUp', NEEDS_MODIFIER, true],
    ['循環切換情境', ['Shift+KeyA', 'Control+Shift+KeyB'], 'Ctrl+Shift+KeyB', '', false],
    [COLOR, ['Delete'], '', '', false],
    [COLOR, ['Backspace'], '', '', false],
    [COLOR, ['Control+Backspace'], 'Ctrl+Backspace', '', false],
    [COLOR, ['Escape'], 'Ctrl+Alt+KeyR', '', false],
  ];
  for (const [caption, keys, value, line, recording] of cases) {
    test(`${caption}: ${keys.join(', ')}`, async () => {
      const view = await openPanel({ snapshot: withBindings({ restore_color: 'Ctrl+Alt+KeyR' }) });
      const field = await armed(view, caption);
      for (const key of keys) await view.page.keyboard.press(key);
      assert.equal(await field.inputValue(), value);
      assert.equal(await lineText(view), line);
      assert.equal(await isFocused(field), recording);
      const captures = (await argsOf(view, 'capture_shortcuts')).map((a) => a.suspended);
      assert.deepEqual(captures, recording ? [true] : [true, false]);
      assert.deepEqual(await argsOf(view, 'set_shortcuts'), [], 'nothing is saved while recording');
      await view.close();
    });
  }

  test('Tab moves on without recording; the shortcuts come back between the fields', async () => {
    const view = await openPanel();
    await armed(view, INCREASE);
    await view.page.keyboard.press('Tab');
    assert.equal(await isFocused(recorder(view, '降低亮度')), true);
    await placeholderIs(view, '降低亮度', RECORDING);
    assert.equal(await recorder(view, INCREASE).inputValue(), 'Ctrl+Alt+ArrowUp');
    assert.deepEqual((await argsOf(view, 'capture_shortcuts')).map((a) => a.suspended), [true, false, true]);
    await view.page.keyboard.press('Escape');
    const saved = ['Ctrl+Alt+ArrowUp', 'Ctrl+Alt+ArrowDown', 'Ctrl+Alt+Digit0', 'Ctrl+Alt+KeyS'];
    assert.deepEqual(await view.fake(() => window.__fake.shortcuts.registered()), saved);
    await view.close();
  });

  test('before the suspension is confirmed only Escape, Tab and clearing act', async (t) => {
    // caption, key, value afterwards, still focused.
    const cases = [
      [INCREASE, 'Control+Alt+KeyK', 'Ctrl+Alt+ArrowUp', true],
      [INCREASE, 'Shift+KeyA', 'Ctrl+Alt+ArrowUp', true],
      [INCREASE, 'Escape', 'Ctrl+Alt+ArrowUp', false],
      [COLOR, 'Delete', '', false],
    ];
    for (const [caption, key, value, focused] of cases) {
      await t.test(`${caption}: ${key}`, async () => {
        const view = await openPanel({ holds: ['capture_shortcuts'], snapshot: withBindings({ restore_color: 'Ctrl+Alt+KeyR' }) });
        const field = recorder(view, caption);
        await field.focus();
        await placeholderIs(view, caption, PREPARING);
        await view.page.keyboard.press(key);
        assert.equal(await field.inputValue(), value);
        assert.equal(await lineText(view), '');
        assert.equal(await isFocused(field), focused);
        await view.close();
      });
    }
  });

  test('a field left before the confirmation is never armed', async () => {
    const view = await openPanel({ holds: ['capture_shortcuts'] });
    const field = recorder(view, INCREASE);
    await field.focus();
    await panelOf(view).locator('input[type=number]').focus();
    await view.fake(() => window.__fake.release('capture_shortcuts'));
    await view.page.waitForFunction(() => window.__fake.shortcuts.capturing());
    assert.equal(await field.getAttribute('placeholder'), PREPARING);
    assert.deepEqual((await argsOf(view, 'capture_shortcuts')).map((a) => a.suspended), [true, false]);

    await view.fake(() => window.__fake.unhold('capture_shortcuts'));
    await field.focus();
    await placeholderIs(view, INCREASE, RECORDING);
    await view.page.keyboard.press('Control+Alt+KeyK');
    assert.equal(await field.inputValue(), 'Ctrl+Alt+KeyK');
    await view.close();
  });

  test('a refused suspension shows its text and leaves the field unarmed', async () => {
    const view = await openPanel({ failures: { capture_shortcuts: 'poisoned lock: another task failed inside' } });
    const field = recorder(view, INCREASE);
    await field.focus();
    await view.page.waitForFunction(() => document.querySelector('form:has(input.key-recorder) > p.error')?.textContent !== '');
    assert.equal(await lineText(view), 'poisoned lock: another task failed inside');
    assert.equal(await field.getAttribute('placeholder'), PREPARING);
    await view.page.keyboard.press('Control+Alt+KeyK');
    assert.equal(await field.inputValue(), 'Ctrl+Alt+ArrowUp');
    await view.close();
  });

  test('a resume whose registration fails shows the core text', async () => {
    const taken = '快捷鍵無法註冊，可能已被其他程式使用：HotKey already registered';
    const view = await openPanel({ heldByOthers: { 'Ctrl+Alt+KeyS': 'HotKey already registered' } });
    await armed(view, INCREASE);
    await view.page.keyboard.press('Escape');
    await view.page.waitForFunction((text) => document.querySelector('form:has(input.key-recorder) > p.error').textContent === text, taken);
    assert.equal(await view.fake(() => window.__fake.core.snapshot.shortcuts_error), taken);
    await view.close();
  });
});

describe('saving', () => {
  const DEFAULTS = defaultBindings();
  // name, saved settings, what the user does, the bindings sent.
  const cases = [
    ['unchanged fields go back as saved, the step as a number', withBindings({}), async () => {}, DEFAULTS],
    [
      'a blank colour field is null and an unknown target goes back unchanged',
      withBindings({ restore_color: '   ', target: 'GONE-KEY' }),
      async () => {},
      { ...DEFAULTS, target: 'GONE-KEY' },
    ],
    [
      'the colour text is trimmed and the first target is null',
      withBindings({ restore_color: ' Ctrl+Alt+KeyR ', target: '@cursor' }),
      async (view) => panelOf(view).locator('select').selectOption(''),
      { ...DEFAULTS, restore_color: 'Ctrl+Alt+KeyR' },
    ],
    [
      'recorded keys, step and target',
      withBindings({}),
      async (view) => {
        await armed(view, '增加亮度');
        await view.page.keyboard.press('Control+Alt+KeyU');
        await armed(view, COLOR);
        await view.page.keyboard.press('Alt+Shift+KeyC');
        await panelOf(view).locator('input[type=number]').fill('12');
        await panelOf(view).locator('select').selectOption('GSM-5B7F-77');
      },
      { ...DEFAULTS, increase: 'Ctrl+Alt+KeyU', restore_color: 'Alt+Shift+KeyC', step: 12, target: 'GSM-5B7F-77' },
    ],
  ];
  for (const [name, saved, edit, sent] of cases) {
    test(name, async () => {
      const view = await openPanel({ snapshot: saved, holds: ['set_shortcuts'] });
      await edit(view);
      await saveButton(view).click();
      assert.deepEqual(await argsOf(view, 'set_shortcuts'), [{ enabled: true, bindings: sent }]);
      assert.equal(await lineText(view), '處理中…');
      assert.equal(await saveButton(view).isDisabled(), true);
      assert.equal(await previewButton(view).isDisabled(), false, 'only the form waits');
      await view.fake(() => window.__fake.release('set_shortcuts'));
      await reloaded(view);
      assert.deepEqual(await view.fake(() => window.__fake.core.snapshot.settings.bindings), sent);
      const shown = await panelOf(view).locator('input.key-recorder').evaluateAll((all) => all.map((i) => i.value));
      assert.deepEqual(shown, [sent.increase, sent.decrease, sent.restore, sent.cycle_scene, sent.restore_color ?? ''], 'the rebuilt panel shows the saved set');
      await view.close();
    });
  }

  test('enabled is what the core last reported', async () => {
    const view = await openPanel();
    await view.page.locator('#shortcuts').uncheck();
    // The state is read again after the switch; other calls may follow that read.
    await view.page.waitForFunction(() => {
      const calls = window.__fake.calls.map((call) => call.command);
      return calls.includes('set_shortcuts') && calls.lastIndexOf('get_control_state') > calls.indexOf('set_shortcuts');
    });
    await saveButton(view).click();
    const sent = await argsOf(view, 'set_shortcuts');
    assert.deepEqual(sent.map((args) => args.enabled), [false, false]);
    assert.ok('bindings' in sent[1]);
    await view.close();
  });

  test('refusals show the core text and keep what was entered', async (t) => {
    const taken = (text) => `快捷鍵無法註冊，可能已被其他程式使用：${text}`;
    const saved = ['Ctrl+Alt+ArrowUp', 'Ctrl+Alt+ArrowDown', 'Ctrl+Alt+Digit0', 'Ctrl+Alt+KeyS'];
    // name, options, the key recorded in the decrease field, the text shown, what stays registered.
    const cases = [
      ['the same combination twice', {}, 'Control+Alt+ArrowUp', '不同動作不能使用相同快捷鍵', saved],
      ['a combination another program holds', { heldByOthers: { 'Ctrl+Alt+KeyJ': 'in use' } }, 'Control+Alt+KeyJ', taken('in use'), saved],
      [
        'the old set cannot come back either',
        { heldByOthers: { 'Ctrl+Alt+KeyJ': 'in use', 'Ctrl+Alt+KeyS': 'taken too' } },
        'Control+Alt+KeyJ',
        `${taken('in use')}；舊快捷鍵亦無法恢復：${taken('taken too')}`,
        [],
      ],
      ['a storage error', { snapshot: snapshot({ storage_error: '無法讀取預設值：拒絕存取' }) }, 'Control+Alt+KeyJ', '無法讀取預設值：拒絕存取', saved],
    ];
    for (const [name, options, key, shown, registered] of cases) {
      await t.test(name, async () => {
        const view = await openPanel(options);
        const field = await armed(view, '降低亮度');
        await view.page.keyboard.press(key);
        const recorded = await field.inputValue();
        await saveButton(view).click();
        await view.page.waitForFunction(() => !document.querySelector('form:has(input.key-recorder) button[type=submit]').disabled);
        assert.equal(await lineText(view), shown);
        assert.equal(await field.inputValue(), recorded);
        assert.equal(await loads(view), 1, 'no reload');
        const core = await view.fake(() => ({ saved: window.__fake.core.snapshot.settings.bindings, registered: window.__fake.shortcuts.registered() }));
        assert.deepEqual(core.saved, defaultBindings());
        assert.deepEqual(core.registered, registered);
        await view.close();
      });
    }
  });

  test('the browser refuses a step outside 1 to 20 or with a fraction', async () => {
    const view = await openPanel();
    const step = panelOf(view).locator('input[type=number]');
    for (const value of ['0', '21', '2.5', '']) {
      await step.fill(value);
      await saveButton(view).click();
      assert.equal(await step.evaluate((input) => input.validity.valid), false, value);
    }
    assert.deepEqual(await argsOf(view, 'set_shortcuts'), []);
    await view.close();
  });
});

describe('OSD', () => {
  test('the switch sends its new state while the panel buttons wait', async () => {
    const view = await openPanel({ holds: ['automation_command'] });
    await osdSwitch(view).uncheck();
    assert.deepEqual(await argsOf(view, 'automation_command'), [{ command: { kind: 'set_osd', enabled: false } }]);
    assert.equal(await lineText(view), '處理中…');
    assert.deepEqual([await saveButton(view).isDisabled(), await previewButton(view).isDisabled()], [true, true]);
    assert.equal(await osdSwitch(view).isDisabled(), false);
    await view.fake(() => window.__fake.release('automation_command'));
    await reloaded(view);
    assert.equal(await panelOf(view).locator('.feature-body > .toggle input').isChecked(), false, 'rebuilt as the core keeps it');
    await view.close();
  });

  test('a refused switch keeps the state the user gave it', async () => {
    const view = await openPanel({ snapshot: snapshot({ storage_error: '無法讀取預設值：拒絕存取' }) });
    await osdSwitch(view).uncheck();
    await view.page.waitForFunction(() => document.querySelector('form:has(input.key-recorder) > p.error').textContent === '無法讀取預設值：拒絕存取');
    assert.equal(await osdSwitch(view).isChecked(), false);
    assert.equal(await previewButton(view).isDisabled(), false);
    assert.equal(await loads(view), 1);
    await view.close();
  });

  test('the preview asks the core, which refuses while the OSD is off', async (t) => {
    for (const enabled of [true, false]) {
      await t.test(`OSD ${enabled ? 'on' : 'off'}`, async () => {
        const view = await openPanel({ snapshot: snapshot({ settings: settings({ osd_enabled: enabled }) }) });
        await previewButton(view).click();
        if (enabled) await reloaded(view);
        else await view.page.waitForFunction(() => document.querySelector('form:has(input.key-recorder) > p.error').textContent === '請先啟用亮度浮層');
        assert.deepEqual(await argsOf(view, 'automation_command'), [{ command: { kind: 'preview_osd' } }]);
        const notice = await view.fake(() => window.__fake.core.snapshot.osd);
        assert.equal(notice?.title ?? null, enabled ? '亮度浮層預覽' : null);
        assert.equal(await loads(view), enabled ? 2 : 1);
        await view.close();
      });
    }
  });
});
