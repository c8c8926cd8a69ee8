import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { monitorEntry, scene, schedule, settings, snapshot } from './support/fixtures.mjs';
import { launchBrowser, openPage, openSettings } from './support/harness.mjs';

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser.close());

const LONG_NAME = 'ProArt Reference Display PA32UCX with a Very Long Friendly Name Across Two Lines';
const MODES = {
  settings: { query: '', label: 'main', viewport: { width: 640, height: 680 } },
  quick: { query: '?quick=1', label: 'quick-panel', viewport: { width: 360, height: 520 } },
  osd: { query: '?osd=1', label: 'brightness-osd', viewport: { width: 360, height: 132 } },
  identify: { query: '?identify=2', label: 'identify-2', viewport: { width: 220, height: 160 } },
};
const openMode = (mode, options = {}) => openPage(browser, { clock: true, ...MODES[mode], ...options });

// The colours a user sees for each theme: page, text, accent, error and the controls' own scheme.
const DARK = ['rgb(16, 20, 28)', 'rgb(232, 237, 244)', 'rgb(196, 244, 136)', 'rgb(233, 188, 136)', 'dark'];
const LIGHT = ['rgb(245, 247, 244)', 'rgb(30, 48, 40)', 'rgb(52, 123, 65)', 'rgb(163, 61, 40)', 'light'];

const themeColours = (page, theme) =>
  page.evaluate((value) => {
    const root = document.documentElement;
    if (value === null) root.removeAttribute('data-theme');
    else root.setAttribute('data-theme', value);
    const probe = (className) => {
      const element = document.createElement('p');
      element.className = className;
      element.textContent = 'x';
      document.body.append(element);
      const colour = getComputedStyle(element).color;
      element.remove();
      return colour;
    };
    return [
      getComputedStyle(document.body).backgroundColor,
      getComputedStyle(document.body).color,
      probe('eyebrow'),
      probe('error'),
      getComputedStyle(root).colorScheme,
    ];
  }, theme);

test('only "light" gives the light colours; no attribute, "dark" or anything else gives dark', async (t) => {
  const view = await openSettings(browser, { clock: true });
  const cases = [
    [null, DARK],
    ['dark', DARK],
    ['system', DARK],
    ['sepia', DARK],
    ['light', LIGHT],
  ];
  for (const [theme, expected] of cases) {
    await t.test(`data-theme ${theme}`, async () => assert.deepEqual(await themeColours(view.page, theme), expected));
  }
  await view.close();
});

test('every page mode has its body class, and nothing moves', async (t) => {
  const expected = { settings: '', quick: 'quick-panel', osd: 'brightness-overlay', identify: 'identifying' };
  for (const mode of Object.keys(MODES)) {
    await t.test(mode, async () => {
      const view = await openMode(mode);
      await view.page.waitForFunction(() => document.getElementById('app').childElementCount > 0);
      const found = await view.page.evaluate(() => ({
        bodyClass: document.body.className,
        moving: [...document.querySelectorAll('*')]
          .map((element) => getComputedStyle(element))
          .filter((style) => style.transitionDuration !== '0s' || style.animationName !== 'none').length,
        scrolls: document.documentElement.scrollHeight > window.innerHeight,
      }));
      assert.deepEqual(found, { bodyClass: expected[mode], moving: 0, scrolls: mode === 'settings' });
      await view.close();
    });
  }
});

// The narrow rules, read where a user sees them: the page, the header, the title and the schedule form.
const layout = (page) =>
  page.evaluate(() => {
    for (const details of document.querySelectorAll('details')) details.open = true;
    const style = (selector) => getComputedStyle(document.querySelector(selector));
    const columns = (selector) => style(selector).gridTemplateColumns.split(' ').length;
    return {
      mainPadding: style('main').padding,
      headerWrap: style('header').flexWrap,
      title: style('h1').fontSize,
      formColumns: columns('.form-grid'),
      memberColumns: columns('.member-list'),
      panelBody: style('.feature-body').padding,
      dayGap: style('.day-choices').columnGap,
      dayLines: Math.max(...[...document.querySelectorAll('.day-choices')].map(
        (row) => new Set([...row.children].map((day) => day.getBoundingClientRect().top)).size)),
      nestedPanel: style('.feature-body .feature-panel').backgroundColor === style('.feature-panel').backgroundColor,
      nestedBody: style('.feature-body .feature-body').padding,
      sideways: document.documentElement.scrollWidth > window.innerWidth,
    };
  });

// Both themes lay out alike: the seven weekday switches stay on one line, and the nested schedule panels
// keep the panels' background and the narrow padding.
test('a 420-pixel window gets the narrow rules and a 481-pixel one does not', async (t) => {
  const withSchedules = snapshot({ settings: settings({ scenes: [scene()], schedules: [schedule()] }) });
  const widths = [
    [420, { mainPadding: '24px 18px', headerWrap: 'wrap', title: '18px', formColumns: 1, memberColumns: 1,
      panelBody: '0px 14px 16px', dayGap: '9px', nestedBody: '0px 14px 16px' }],
    [481, { mainPadding: '36px', headerWrap: 'nowrap', title: '20px', formColumns: 2, memberColumns: 2,
      panelBody: '0px 20px 20px', dayGap: '14px', nestedBody: '0px 16px 16px' }],
  ];
  for (const [width, rules] of widths) {
    for (const theme of ['dark', 'light']) {
      await t.test(`${width} pixels, ${theme}`, async () => {
        const view = await openSettings(browser, { clock: true, viewport: { width, height: 600 }, snapshot: withSchedules });
        await view.page.evaluate((value) => document.documentElement.setAttribute('data-theme', value), theme);
        assert.deepEqual(await layout(view.page), { ...rules, dayLines: 1, nestedPanel: true, sideways: false });
        await view.close();
      });
    }
  }
});

// Height and display of each element, empty and then filled as the script would fill it.
const emptyThenFilled = (page, selectors) =>
  page.evaluate((list) => {
    const measure = (element) => [getComputedStyle(element).display === 'none', element.getBoundingClientRect().height];
    return list.map((selector) => {
      const element = document.querySelector(selector);
      element.textContent = '';
      const empty = measure(element);
      element.textContent = '無法儲存設定：磁碟已滿';
      return [selector, empty, measure(element)[0]];
    });
  }, selectors);

test('an empty message line or badge takes no space, and shows once it has a text', async () => {
  const settingsView = await openSettings(browser, { clock: true, version: '' });
  const quickView = await openMode('quick');
  const found = [
    ...(await emptyThenFilled(settingsView.page, ['p.error', '.app-version', '.feature-panel .info-note'])),
    ...(await emptyThenFilled(quickView.page, ['#quick-error'])),
  ];
  for (const [selector, [hidden, height], hiddenWhenFilled] of found) {
    assert.deepEqual([hidden, height, hiddenWhenFilled], [true, 0, false], selector);
  }
  await settingsView.close();
  await quickView.close();
});

// Whether the element's text stays on one line and is cut with an ellipsis, or wraps onto more lines.
const fitOf = (page, selector) =>
  page.locator(selector).first().evaluate((element) => {
    const style = getComputedStyle(element);
    const oneLine = element.getBoundingClientRect().height < 2 * parseFloat(style.fontSize);
    const cut = element.scrollWidth > element.clientWidth;
    if (oneLine && cut && style.textOverflow === 'ellipsis') return 'ellipsis';
    return !oneLine && !cut ? 'wraps' : `neither (one line: ${oneLine}, cut: ${cut})`;
  });

test('a long monitor name wraps in the settings card and ends in an ellipsis in the quick panel and the OSD', async () => {
  const monitors = [monitorEntry({ name: LONG_NAME })];
  const settingsView = await openSettings(browser, { clock: true, monitors });
  assert.equal(await fitOf(settingsView.page, '.monitor h3'), 'wraps');
  await settingsView.close();

  const quickView = await openMode('quick', { monitors });
  await quickView.page.waitForSelector('.quick-monitor');
  assert.equal(await fitOf(quickView.page, '.quick-monitor label > span:nth-child(2)'), 'ellipsis');
  await quickView.close();

  const notice = { sequence: 1, title: '亮度', changes: [{ name: LONG_NAME, percent: 40 }], message: null };
  const osdView = await openMode('osd', { osd: notice });
  await osdView.page.waitForSelector('.osd-row');
  assert.equal(await fitOf(osdView.page, '.osd-row span'), 'ellipsis');
  await osdView.close();
});

test('a quick panel with more monitors than fit scrolls only its content', async () => {
  const monitors = Array.from({ length: 8 }, (_, index) =>
    monitorEntry({ id: `\\\\.\\DISPLAY${index + 1}:0`, name: `Monitor ${index + 1}`, number: index + 1 }),
  );
  const view = await openMode('quick', { monitors });
  await view.page.waitForFunction(() => document.querySelectorAll('.quick-monitor').length === 8);
  const places = () =>
    view.page.evaluate(() =>
      ['.quick-heading', '.quick-footer'].map((selector) => document.querySelector(selector).getBoundingClientRect().top),
    );
  const before = await places();
  const scrolled = await view.page.evaluate(() => {
    const content = document.querySelector('.quick-content');
    content.scrollTop = content.scrollHeight;
    return {
      content: content.scrollTop > 0,
      page: document.documentElement.scrollHeight > window.innerHeight,
      thin: getComputedStyle(content).scrollbarWidth,
    };
  });
  assert.deepEqual(scrolled, { content: true, page: false, thin: 'thin' });
  assert.deepEqual(await places(), before, 'the heading and the footer stay in place');
  await view.close();
});

const pointerOf = (page, selector) =>
  page.evaluate((s) => {
    const style = getComputedStyle(document.querySelector(s));
    return [style.cursor, style.opacity];
  }, selector);

test('pointer feedback: a disabled button waits, the restore buttons wait only while busy', async () => {
  const view = await openSettings(browser, { clock: true });
  const setState = (selector, disabled, busy) =>
    view.page.evaluate(
      ([s, d, b]) => {
        const button = document.querySelector(s);
        button.disabled = d;
        button.setAttribute('aria-busy', String(b));
      },
      [selector, disabled, busy],
    );
  await setState('#restore-colors', true, false);
  assert.deepEqual(await pointerOf(view.page, '#restore-colors'), ['default', '0.5']);
  await setState('#restore-colors', true, true);
  assert.deepEqual(await pointerOf(view.page, '#restore-colors'), ['wait', '0.5']);
  await setState('header button', true, false);
  assert.deepEqual(await pointerOf(view.page, 'header button'), ['wait', '0.5']);
  await view.close();

  const quick = await openMode('quick');
  await quick.page.evaluate(() => (document.getElementById('quick-restore').disabled = true));
  assert.deepEqual(await pointerOf(quick.page, '#quick-restore'), ['default', '0.5']);
  await quick.close();
});

test('the active scene of the quick panel is pressed with the accent border, text and hover background', async () => {
  const scenes = [scene({ id: 'a', name: '工作' }), scene({ id: 'b', name: '夜間' })];
  const view = await openMode('quick', { snapshot: snapshot({ settings: settings({ scenes }), active_scene: 'b' }) });
  await view.page.waitForSelector('#quick-scenes button[aria-pressed=true]');
  const looks = await view.page.evaluate(() =>
    [...document.querySelectorAll('#quick-scenes button')].map((button) => {
      const style = getComputedStyle(button);
      return [button.textContent, style.borderTopColor, style.color, style.backgroundColor];
    }),
  );
  assert.deepEqual(looks, [
    ['工作', 'rgb(48, 57, 73)', 'rgb(232, 237, 244)', 'rgb(32, 39, 53)'],
    ['夜間', 'rgb(196, 244, 136)', 'rgb(217, 232, 202)', 'rgb(41, 54, 46)'],
  ]);
  await view.close();
});
