import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { DELL, LG, details, monitorEntry, scene, schedule, settings, snapshot, threeMonitors } from './support/fixtures.mjs';
import { launchBrowser, openSettings } from './support/harness.mjs';

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser.close());

const WORK = scene();
const NIGHT = scene({
  id: '1765843200000-2',
  name: '夜間',
  targets: { 'DEL-A0B1-1234': { name: 'DELL U2720Q', percent: 20, input_source: 15 } },
});
const withSettings = (fields, rest = {}) => snapshot({ settings: settings(fields), ...rest });

const features = (view) => view.page.locator('#features');
const summaryNamed = (view, text) => features(view).locator(`xpath=.//summary[.=${JSON.stringify(text)}]`);
const panelBody = (view, summary) =>
  features(view)
    .locator('details', { has: view.page.locator(`xpath=./summary[.=${JSON.stringify(summary)}]`) })
    .locator('> .feature-body');
const sceneRow = (view, name) =>
  features(view).locator('section.scene-row', {
    has: view.page.getByRole('textbox', { name: `情境名稱 ${name}`, exact: true }),
  });
const automationArgs = async (view) =>
  (await view.calls()).filter((c) => c.command === 'automation_command').map((c) => c.args.command);
const loads = async (view) => (await view.commands()).filter((c) => c === 'list_monitors').length;

// Waits for the reload that follows a successful change: the n-th load has rebuilt the panels.
async function reloaded(view, n) {
  await view.page.waitForFunction(
    (count) =>
      window.__fake.calls.filter((c) => c.command === 'list_monitors').length === count &&
      document.getElementById('status').textContent.startsWith('偵測到'),
    n,
  );
}

// Opens the named panels, as a user would before using them.
const expand = (view, ...summaries) =>
  view.page.evaluate((wanted) => {
    for (const panel of document.querySelectorAll('#features details')) {
      if (wanted.includes(panel.querySelector(':scope > summary').textContent)) panel.open = true;
    }
  }, summaries);

// The paused clock keeps the 1500 ms poll from replacing a snapshot a test has just sent.
async function open(options, ...expanded) {
  const view = await openSettings(browser, { ...options, clock: true });
  await expand(view, ...expanded);
  return view;
}

const openStates = (view) =>
  view.page.evaluate(() =>
    [...document.querySelectorAll('#features details')].map((d) => `${d.querySelector(':scope > summary').textContent}:${d.open}`),
  );

test('first build: which panels are open and what an empty setup shows', async (t) => {
  const cases = [
    {
      name: 'nothing saved yet',
      state: snapshot(),
      open: ['情境:true', '多螢幕同步調整:false', '排程調光:false', '新增排程:true', '自訂快捷鍵與亮度浮層:false'],
      hints: ['先調好各台螢幕，再儲存成一組情境。', '請先新增一組情境，才能設定排程。'],
      newSchedule: { disabled: true, scenes: [], value: '' },
    },
    {
      name: 'a scene and a schedule',
      state: withSettings({ scenes: [WORK, NIGHT], schedules: [schedule({ scene_id: NIGHT.id })] }),
      open: [
        '情境:true',
        '多螢幕同步調整:false',
        '排程調光:false',
        '● 08:30 · 夜間 · 一、二、三、四、五:false',
        '新增排程:false',
        '自訂快捷鍵與亮度浮層:false',
      ],
      hints: ['更新會以目前已連線的螢幕取代情境內容；刪除情境也會移除相關排程。'],
      newSchedule: { disabled: false, scenes: ['工作', '夜間'], value: WORK.id },
    },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const view = await open({ snapshot: c.state });
      assert.deepEqual(await openStates(view), c.open);
      const hints = await features(view).locator('.info-note').allTextContents();
      for (const hint of c.hints) assert.ok(hints.includes(hint), `${hint} in ${hints.join('|')}`);
      const form = panelBody(view, '新增排程').locator('form.schedule-form');
      assert.deepEqual(
        {
          disabled: await form.locator('button[type=submit]').isDisabled(),
          scenes: await form.locator('select').locator('option').allTextContents(),
          value: await form.locator('select').inputValue(),
        },
        c.newSchedule,
      );
      await view.close();
    });
  }
});

describe('scenes panel', () => {
  test('saves the current levels under the typed name, then shows the new row', async () => {
    const view = await open({ holds: ['automation_command'] });
    const form = panelBody(view, '情境').locator('form.inline-form');
    const name = form.getByRole('textbox', { name: '新增情境' });
    assert.deepEqual(
      await name.evaluate((input) => [input.placeholder, input.maxLength, input.required]),
      ['例如：工作、夜間、看影片', 40, true],
    );
    await form.getByRole('button', { name: '儲存目前亮度' }).click();
    assert.deepEqual(await automationArgs(view), [], 'an empty name is stopped by the required check');

    await name.fill('  看影片 ');
    await name.press('Enter');
    assert.deepEqual(await automationArgs(view), [{ kind: 'save_scene', id: null, name: '  看影片 ' }]);
    assert.equal(await form.locator('p.error').textContent(), '處理中…');
    assert.equal(await form.getByRole('button', { name: '儲存目前亮度' }).isDisabled(), true);
    assert.equal(await name.isDisabled(), false, 'the field stays usable');
    await view.fake(() => window.__fake.release('automation_command'));
    await reloaded(view, 2);

    const row = sceneRow(view, '看影片');
    assert.equal(await row.locator('.info-note').textContent(), 'DELL U2720Q 60% · LG 27GL850 35%');
    assert.deepEqual(await row.locator('.action-row button').allTextContents(), ['套用', '更新亮度', '改名', '刪除']);
    await view.close();
  });

  test('row buttons send their commands with the name as typed', async (t) => {
    const cases = [
      ['套用', { kind: 'apply_scene', id: WORK.id }],
      ['更新亮度', { kind: 'save_scene', id: WORK.id, name: ' 專注 ' }],
      ['改名', { kind: 'rename_scene', id: WORK.id, name: ' 專注 ' }],
      ['刪除', { kind: 'delete_scene', id: WORK.id }],
    ];
    for (const [button, command] of cases) {
      await t.test(button, async () => {
        const view = await open({ snapshot: withSettings({ scenes: [WORK, NIGHT] }), holds: ['automation_command'] });
        const row = sceneRow(view, '工作');
        await row.getByRole('textbox').fill(' 專注 ');
        await row.getByRole('button', { name: button }).click();
        assert.deepEqual(await automationArgs(view), [command]);
        assert.deepEqual(await row.locator('button').evaluateAll((b) => b.map((x) => x.disabled)), [true, true, true, true]);
        assert.equal(await sceneRow(view, '夜間').getByRole('button', { name: button }).isDisabled(), false, 'only the row waits');
        await view.fake(() => window.__fake.release('automation_command'));
        await reloaded(view, 2);
        await view.close();
      });
    }
  });

  test('after a change the rows show what the core keeps', async () => {
    const view = await open({ snapshot: withSettings({ scenes: [WORK, NIGHT] }) });
    await sceneRow(view, '工作').getByRole('textbox').fill('  專注 ');
    await sceneRow(view, '工作').getByRole('button', { name: '更新亮度' }).click();
    await reloaded(view, 2);
    assert.equal(await sceneRow(view, '專注').locator('.info-note').textContent(), 'DELL U2720Q 60% · LG 27GL850 35%');

    await sceneRow(view, '夜間').getByRole('button', { name: '套用' }).click();
    await reloaded(view, 3);
    assert.equal(await panelBody(view, '情境').locator('.info-note').first().textContent(), '目前情境：夜間');
    await view.emit('control-updated', withSettings({ scenes: [WORK, NIGHT] }, { active_scene: 'gone' }));
    assert.equal(await panelBody(view, '情境').locator('.info-note').first().textContent(), '目前為自訂亮度');

    await sceneRow(view, '夜間').getByRole('button', { name: '刪除' }).click();
    await reloaded(view, 4);
    assert.deepEqual(await features(view).locator('section.scene-row input').evaluateAll((i) => i.map((x) => x.value)), ['專注']);
    await view.close();
  });

  test('a refusal shows the core text in the row, re-enables it and reloads nothing', async (t) => {
    const unplugged = threeMonitors().filter((entry) => entry.id !== LG);
    const cases = [
      ['an empty name', { name: '　 ' }, '改名', '情境名稱須為 1–40 個字元'],
      ['a disconnected target', { monitors: unplugged }, '套用', '情境 · 工作：已調整 1 台；LG 27GL850 未連接或無法控制'],
      ['no readable monitor with a key', { monitors: [threeMonitors()[2]] }, '更新亮度', '沒有可讀取且具有唯一識別的螢幕，無法儲存情境'],
      ['a storage error', { storage: '預設值設定檔格式無效，請先備份並修復 profiles.json' }, '刪除', '預設值設定檔格式無效，請先備份並修復 profiles.json'],
    ];
    for (const [name, setup, button, text] of cases) {
      await t.test(name, async () => {
        const view = await open({
          monitors: setup.monitors,
          snapshot: withSettings({ scenes: [WORK] }, { storage_error: setup.storage ?? null }),
        });
        const row = sceneRow(view, '工作');
        if (setup.name !== undefined) await row.getByRole('textbox').fill(setup.name);
        await row.getByRole('button', { name: button }).click();
        await view.page.waitForFunction(() => document.querySelector('.scene-row p.error').textContent !== '處理中…');
        assert.equal(await row.locator('p.error').textContent(), text);
        assert.deepEqual(await row.locator('button').evaluateAll((b) => b.map((x) => x.disabled)), [false, false, false, false]);
        assert.equal(await loads(view), 1);
        await view.close();
      });
    }
  });

  test('a scene without targets shows no target line', async () => {
    const view = await open({ snapshot: withSettings({ scenes: [scene({ targets: {} })] }) });
    assert.equal(await sceneRow(view, '工作').locator('.info-note').isVisible(), false);
    await view.close();
  });

  test('a failed reload leaves the progress text and usable buttons', async () => {
    const view = await open({ snapshot: withSettings({ scenes: [WORK] }) });
    await view.fake(() => window.__fake.fail('list_monitors', '螢幕偵測失敗：裝置未就緒'));
    await sceneRow(view, '工作').getByRole('button', { name: '套用' }).click();
    await view.waitForText('#status', '螢幕偵測失敗：裝置未就緒');
    assert.equal(await sceneRow(view, '工作').locator('p.error').textContent(), '處理中…');
    assert.equal(await sceneRow(view, '工作').getByRole('button', { name: '套用' }).isDisabled(), false);
    await view.close();
  });
});

test('a rebuild keeps open panels open by summary; a changed or new schedule comes back closed', async () => {
  const early = schedule();
  const late = schedule({ id: '1765843200000-3', time: '21:00', days: [5, 6] });
  const view = await open({ snapshot: withSettings({ scenes: [WORK], schedules: [early, late] }) });
  const summaries = ['多螢幕同步調整', '排程調光', '● 08:30 · 工作 · 一、二、三、四、五', '● 21:00 · 工作 · 六、日', '新增排程'];
  for (const summary of [...summaries, '情境']) await summaryNamed(view, summary).click();

  const edited = panelBody(view, '● 21:00 · 工作 · 六、日').locator('form');
  await edited.getByRole('checkbox', { name: '啟用' }).uncheck();
  await edited.getByRole('button', { name: '儲存排程' }).click();
  await reloaded(view, 2);
  assert.deepEqual(await openStates(view), [
    '情境:false',
    '多螢幕同步調整:true',
    '排程調光:true',
    '● 08:30 · 工作 · 一、二、三、四、五:true',
    '○ 21:00 · 工作 · 六、日:false',
    '新增排程:true',
    '自訂快捷鍵與亮度浮層:false',
  ]);

  await panelBody(view, '新增排程').getByRole('button', { name: '新增排程' }).click();
  await reloaded(view, 3);
  const states = await openStates(view);
  assert.equal(states.at(-3), '● 22:00 · 工作 · 一、二、三、四、五、六、日:false', 'the new schedule starts closed');
  assert.equal(states.at(-2), '新增排程:true', 'the new-schedule panel keeps its remembered state');
  await view.close();
});

describe('sync panel', () => {
  const membersOf = (view) =>
    panelBody(view, '多螢幕同步調整')
      .locator('.member-list label')
      .evaluateAll((labels) => labels.map((l) => `${l.textContent}:${l.querySelector('input').checked}:${l.querySelector('input').disabled}`));

  test('lists readable monitors with a key, then saved members not connected', async () => {
    const twin = monitorEntry({ id: 'twin', name: 'DELL 雙胞胎', details: details({ persistent_id: 'DEL-A0B1-1234' }) });
    const sync = { enabled: true, mode: 'absolute', members: ['GSM-5B7F-77', 'OLD-1', 'GSM-5B7F-77', 'GONE-2'] };
    const profiles = { ...settings().profiles, 'OLD-1': { name: '舊螢幕', percent: 50, auto_restore: false, input_source: null } };
    const view = await open({
      monitors: [...threeMonitors(), twin],
      snapshot: withSettings({ sync, profiles }),
    }, '多螢幕同步調整');
    const body = panelBody(view, '多螢幕同步調整');
    assert.equal(await body.getByRole('checkbox', { name: '啟用同步調整' }).isChecked(), true);
    assert.equal(await body.getByLabel('同步方式').inputValue(), 'absolute');
    assert.equal(await body.getByRole('checkbox', { name: '包含所有目前及之後連接的螢幕' }).isChecked(), false);
    assert.deepEqual(await membersOf(view), [
      'DELL U2720Q:false:false',
      'LG 27GL850:true:false',
      '舊螢幕:true:false',
      '未連接的已選螢幕:true:false',
    ]);

    await body.getByRole('checkbox', { name: 'DELL U2720Q' }).check();
    await body.getByRole('checkbox', { name: '舊螢幕' }).uncheck();
    await body.getByLabel('同步方式').selectOption('relative');
    await body.getByRole('button', { name: '儲存同步設定' }).click();
    await reloaded(view, 2);
    assert.deepEqual(await automationArgs(view), [
      { kind: 'set_sync', sync: { enabled: true, mode: 'relative', members: ['DEL-A0B1-1234', 'GSM-5B7F-77', 'GONE-2'] } },
    ]);
    await view.close();
  });

  test('the include-all switch sends no members and keeps the member checks', async () => {
    const view = await open({}, '多螢幕同步調整');
    const body = panelBody(view, '多螢幕同步調整');
    const all = body.getByRole('checkbox', { name: '包含所有目前及之後連接的螢幕' });
    assert.deepEqual(await membersOf(view), ['DELL U2720Q:true:true', 'LG 27GL850:true:true']);
    await all.uncheck();
    await body.getByRole('checkbox', { name: 'LG 27GL850' }).uncheck();
    await all.check();
    assert.deepEqual(await membersOf(view), ['DELL U2720Q:true:true', 'LG 27GL850:false:true']);
    await body.getByRole('checkbox', { name: '啟用同步調整' }).check();
    await body.getByRole('button', { name: '儲存同步設定' }).click();
    await reloaded(view, 2);
    assert.deepEqual(await automationArgs(view), [{ kind: 'set_sync', sync: { enabled: true, mode: 'relative', members: [] } }]);
    await view.close();
  });

  test('no member chosen: says so and sends nothing', async () => {
    const view = await open({}, '多螢幕同步調整');
    const body = panelBody(view, '多螢幕同步調整');
    await body.getByRole('checkbox', { name: '包含所有目前及之後連接的螢幕' }).uncheck();
    for (const name of ['DELL U2720Q', 'LG 27GL850']) await body.getByRole('checkbox', { name }).uncheck();
    await body.getByRole('button', { name: '儲存同步設定' }).click();
    assert.equal(await body.locator('form p.error').textContent(), '請至少選擇一台螢幕');
    assert.deepEqual(await automationArgs(view), []);
    await view.close();
  });
});

describe('group slider', () => {
  const groupOf = (view) => {
    const body = panelBody(view, '多螢幕同步調整');
    return { select: body.getByLabel('同步亮度參考螢幕'), slider: body.getByRole('slider', { name: '群組亮度' }), body };
  };
  const shown = async (view) => {
    const { select, slider, body } = groupOf(view);
    return {
      options: await select.locator('option').allTextContents(),
      value: await slider.inputValue(),
      output: await body.locator('.slider-row output').textContent(),
      disabled: await slider.isDisabled(),
    };
  };
  const syncOn = (members = []) => ({ enabled: true, mode: 'relative', members });

  test('what it offers and where it starts', async (t) => {
    const cases = [
      ['sync off', {}, {}, { options: ['DELL U2720Q', 'LG 27GL850'], value: '60', output: '60%', disabled: true }],
      ['sync on, level from the snapshot', { sync: syncOn() }, {}, { options: ['DELL U2720Q', 'LG 27GL850'], value: '60', output: '60%', disabled: false }],
      ['members limit the references', { sync: syncOn(['GSM-5B7F-77']) }, {}, { options: ['LG 27GL850'], value: '35', output: '35%', disabled: false }],
      ['no level in the snapshot: the listed one', { sync: syncOn() }, { brightness: {} }, { options: ['DELL U2720Q', 'LG 27GL850'], value: '60', output: '60%', disabled: false }],
      ['no readable reference', { sync: syncOn(['OLD-1']) }, {}, { options: [], value: '0', output: '0%', disabled: true }],
    ];
    for (const [name, fields, rest, expected] of cases) {
      await t.test(name, async () => {
        const view = await open({ snapshot: withSettings(fields, rest) }, '多螢幕同步調整');
        assert.deepEqual(await shown(view), expected);
        await view.close();
      });
    }
  });

  test('follows snapshots and the reference, except under the hand or its own command', async () => {
    const state = (levels) => withSettings({ sync: syncOn() }, { brightness: levels });
    const view = await open({ snapshot: state({ [DELL]: 60, [LG]: 35 }), holds: ['set_brightness'] }, '多螢幕同步調整');
    const { select, slider, body } = groupOf(view);
    await view.emit('control-updated', state({ [DELL]: 64, [LG]: 30 }));
    assert.equal(await slider.inputValue(), '64');
    await select.selectOption(LG);
    assert.equal(await slider.inputValue(), '30');

    await slider.evaluate((input) => {
      input.value = '80';
      input.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await view.emit('control-updated', state({ [DELL]: 64, [LG]: 10 }));
    assert.deepEqual([await slider.inputValue(), await body.locator('.slider-row output').textContent()], ['80', '80%']);
    await slider.evaluate((input) => input.dispatchEvent(new Event('change', { bubbles: true })));
    assert.equal(await slider.isDisabled(), true);
    await view.emit('control-updated', state({ [DELL]: 64, [LG]: 11 }));
    assert.equal(await slider.inputValue(), '80');
    assert.deepEqual((await view.calls()).filter((c) => c.command === 'set_brightness').map((c) => c.args), [{ id: LG, percent: 80 }]);

    await view.fake(() => window.__fake.release('set_brightness'));
    await view.page.waitForFunction(() => !document.querySelector('#features .slider-row input').disabled);
    await view.emit('control-updated', state({ [DELL]: 64, [LG]: 79 }));
    assert.equal(await slider.inputValue(), '79');
    assert.equal(await loads(view), 1, 'a group move reloads nothing');
    await view.close();
  });

  test('a refusal shows its text in a line without a role', async () => {
    const view = await open({
      snapshot: withSettings({ sync: syncOn() }),
      failures: { set_brightness: '無法讀取同步參考螢幕' },
    }, '多螢幕同步調整');
    const { slider, body } = groupOf(view);
    await slider.fill('45');
    const line = body.locator('.slider-row + p.error');
    await view.page.waitForFunction(() => document.querySelector('#features .slider-row + p.error').textContent !== '');
    assert.deepEqual([await line.textContent(), await line.getAttribute('role')], ['無法讀取同步參考螢幕', null]);
    assert.equal(await slider.isDisabled(), false);
    await view.close();
  });
});

describe('schedules panel', () => {
  test('the new-schedule form sends an empty id and the chosen days; no day is the core refusal', async () => {
    const view = await open({ snapshot: withSettings({ scenes: [WORK, NIGHT] }) }, '排程調光');
    const form = panelBody(view, '新增排程').locator('form.schedule-form');
    assert.equal(await form.getByLabel('時間').inputValue(), '22:00');
    assert.deepEqual(await form.locator('.day-choices input').evaluateAll((b) => b.map((x) => `${x.getAttribute('aria-label')}:${x.checked}`)), [
      '星期一:true', '星期二:true', '星期三:true', '星期四:true', '星期五:true', '星期六:true', '星期日:true',
    ]);
    assert.equal(await form.getByRole('button', { name: '刪除排程' }).count(), 0);
    for (let day = 0; day < 7; day += 1) await form.locator('.day-choices input').nth(day).uncheck();
    await form.getByRole('button', { name: '新增排程' }).click();
    await view.page.waitForFunction(() => document.querySelector('.schedule-form p.error').textContent !== '處理中…');
    assert.equal(await form.locator('p.error').textContent(), '請至少選擇一個有效的星期');

    await form.getByRole('checkbox', { name: '星期日' }).check();
    await form.getByRole('checkbox', { name: '星期三' }).check();
    await form.getByLabel('時間').fill('07:05');
    await form.getByLabel('套用情境').selectOption(NIGHT.id);
    await form.getByRole('checkbox', { name: '啟用' }).uncheck();
    await form.getByRole('button', { name: '新增排程' }).click();
    await reloaded(view, 2);
    const sent = (await automationArgs(view)).map((c) => c.schedule);
    assert.deepEqual(sent, [
      { id: '', scene_id: WORK.id, time: '22:00', days: [], enabled: true },
      { id: '', scene_id: NIGHT.id, time: '07:05', days: [2, 6], enabled: false },
    ]);
    assert.equal(await summaryNamed(view, '○ 07:05 · 夜間 · 三、日').count(), 1);
    await view.close();
  });

  test('an existing schedule saves under its id, deletes, and shows the pending line', async () => {
    const saved = schedule({ days: [6, 0] });
    const orphan = schedule({ id: 'x', scene_id: 'gone', enabled: false, days: [3] });
    const view = await open({
      snapshot: withSettings({ scenes: [WORK], schedules: [saved, orphan] }, { pending_scheduled_displays: 2 }),
    }, '排程調光', '● 08:30 · 工作 · 日、一');
    const body = panelBody(view, '排程調光');
    assert.equal(await body.locator('.info-note').nth(1).textContent(), '2 台排程螢幕等待重新連接或恢復控制');
    assert.deepEqual(await body.locator('details > summary').allTextContents(), [
      '● 08:30 · 工作 · 日、一',
      '○ 08:30 · 情境不存在 · 四',
      '新增排程',
    ]);
    const form = panelBody(view, '● 08:30 · 工作 · 日、一').locator('form.schedule-form');
    assert.equal(await form.getByLabel('套用情境').inputValue(), WORK.id);
    await form.getByLabel('時間').fill('09:00');
    await form.getByRole('button', { name: '儲存排程' }).click();
    await reloaded(view, 2);
    await expand(view, '● 09:00 · 工作 · 一、日');
    await panelBody(view, '● 09:00 · 工作 · 一、日').getByRole('button', { name: '刪除排程' }).click();
    await reloaded(view, 3);
    assert.deepEqual(await automationArgs(view), [
      { kind: 'save_schedule', schedule: { id: saved.id, scene_id: WORK.id, time: '09:00', days: [0, 6], enabled: true } },
      { kind: 'delete_schedule', id: saved.id },
    ]);
    await view.emit('control-updated', withSettings({ scenes: [WORK] }));
    assert.equal(await panelBody(view, '排程調光').locator('.info-note').nth(1).textContent(), '');
    await view.close();
  });
});

test('core texts in the panels stay text', async () => {
  const NAME = '<img src=x onerror="window.__injected=1">';
  const marked = scene({ id: 'm', name: NAME, targets: { K: { name: NAME, percent: 5, input_source: null } } });
  const monitors = [monitorEntry({ name: NAME, details: details({ persistent_id: 'K' }) })];
  const view = await open({
    monitors,
    snapshot: withSettings(
      { scenes: [marked], schedules: [schedule({ scene_id: 'm' })], sync: { enabled: true, mode: 'relative', members: [] } },
      { active_scene: 'm', brightness: { [DELL]: 5 } },
    ),
    failures: { automation_command: NAME },
  });
  const row = sceneRow(view, NAME);
  await row.getByRole('button', { name: '套用' }).click();
  await view.page.waitForFunction((text) => document.querySelector('.scene-row p.error').textContent === text, NAME);
  const texts = await view.page.evaluate(() => {
    const f = document.getElementById('features');
    return [
      f.querySelector('.feature-body > .info-note').textContent,
      f.querySelector('.scene-row .info-note').textContent,
      f.querySelector('.scene-row input').value,
      f.querySelector('.member-list label').textContent,
      f.querySelector('.group-slider option').textContent,
      f.querySelectorAll('details details > summary')[0].textContent,
      f.querySelector('.schedule-form option').textContent,
    ];
  });
  assert.deepEqual(texts, [`目前情境：${NAME}`, `${NAME} 5%`, NAME, NAME, NAME, `● 08:30 · ${NAME} · 一、二、三、四、五`, NAME]);
  assert.deepEqual(await view.page.evaluate(() => [window.__injected ?? null, document.querySelectorAll('#features img').length]), [null, 0]);
  await view.close();
});

test('the fake core reads the command as the core does', async (t) => {
  const prefix = 'invalid args `command` for command `automation_command`: ';
  const cases = [
    [{}, 'command automation_command missing required key command'],
    [{ command: 'save_scene' }, 'invalid type: string "save_scene", expected internally tagged enum AutomationCommand'],
    [{ command: { kind: 'Save_Scene' } }, 'unknown variant `Save_Scene`, expected one of `save_scene`, `rename_scene`, `delete_scene`, `apply_scene`, `save_schedule`, `delete_schedule`, `set_sync`, `set_osd`, `preview_osd`'],
    [{ command: { kind: 'rename_scene', id: 1, name: 2 } }, 'invalid type: integer `1`, expected a string'],
    [{ command: { kind: 'save_schedule', schedule: { scene_id: 'a', time: '07:00', days: [-1] } } }, 'invalid value: integer `-1`, expected u32'],
    [{ command: { kind: 'save_schedule', schedule: { scene_id: 'a', time: '07:00', days: [1] } } }, 'missing field `id`'],
    [{ command: { kind: 'set_sync', sync: { mode: {} } } }, 'invalid value: map, expected map with a single key'],
    [{ command: { kind: 'set_osd', enabled: 'true' } }, 'invalid type: string "true", expected a boolean'],
    [{ command: { kind: 'save_schedule', schedule: { id: '', scene_id: WORK.id, time: '7:00', days: [1], enabled: true } } }, '排程時間必須為 HH:MM', false],
    [{ command: { kind: 'save_schedule', schedule: { id: '', scene_id: 'gone', time: '07:00', days: [1], enabled: true } } }, '請選擇存在的情境', false],
    [{ command: { kind: 'save_schedule', schedule: { id: 'gone', scene_id: WORK.id, time: '07:00', days: [1], enabled: true } } }, '排程不存在', false],
    [{ command: { kind: 'rename_scene', id: 'gone', name: '新' } }, '情境不存在', false],
    [{ command: { kind: 'preview_osd' } }, '請先啟用亮度浮層', false],
  ];
  const view = await open({ snapshot: withSettings({ scenes: [WORK], osd_enabled: false }) });
  for (const [args, text, wrapped = true] of cases) {
    await t.test(text, async () => {
      const failure = await view.page.evaluate((a) => window.__appShell.invoke('automation_command', a).then(() => null, String), args);
      assert.equal(failure, wrapped ? prefix + text : text);
    });
  }
  await view.close();
});
