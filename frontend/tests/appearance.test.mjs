import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { settings, snapshot } from './support/fixtures.mjs';
import { launchBrowser, openPage, openSettings } from './support/harness.mjs';

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser.close());

const themeOf = (page) =>
  page.evaluate(() => ({
    appearance: document.documentElement.dataset.appearance,
    theme: document.documentElement.dataset.theme,
    stored: window.localStorage.getItem('sorivane-appearance'),
    background: getComputedStyle(document.body).backgroundColor,
  }));
const coreSays = (appearance) => snapshot({ settings: settings({ appearance }) });

test('first paint comes from storage; an invalid value gives dark and is written back', async (t) => {
  const cases = [
    ['light', 'light'],
    ['system', 'system'],
    ['Dark', 'dark'],
    ['', 'dark'],
  ];
  for (const [stored, expected] of cases) {
    await t.test(`stored "${stored}"`, async () => {
      // Outside the shell nothing overrides the cache.
      const view = await openPage(browser, { inside: false, storage: stored });
      const theme = await themeOf(view.page);
      assert.equal(theme.appearance, expected);
      assert.equal(theme.stored, expected);
      await view.close();
    });
  }
});

test('the core answer replaces the cached choice, and the themes differ', async () => {
  const view = await openSettings(browser, { storage: 'dark', snapshot: coreSays('light') });
  await view.page.waitForFunction(() => document.documentElement.dataset.theme === 'light');
  const light = await themeOf(view.page);
  assert.equal(light.stored, 'light');
  assert.equal(await view.page.locator('#appearance').inputValue(), 'light');
  await view.emit('appearance-changed', 'dark');
  const dark = await themeOf(view.page);
  assert.equal(dark.theme, 'dark');
  assert.notEqual(dark.background, light.background);
  await view.emit('appearance-changed', 'sepia');
  assert.equal((await themeOf(view.page)).theme, 'dark');
  await view.close();
});

test('"system" follows the system scheme; a fixed choice does not', async () => {
  const themeBecomes = (page, theme) =>
    page.waitForFunction((t) => document.documentElement.dataset.theme === t, theme);
  const view = await openPage(browser, { inside: false, storage: 'system' });
  await view.page.emulateMedia({ colorScheme: 'dark' });
  await themeBecomes(view.page, 'dark');
  await view.page.emulateMedia({ colorScheme: 'light' });
  await themeBecomes(view.page, 'light');
  assert.equal((await themeOf(view.page)).appearance, 'system');
  await view.close();

  const fixed = await openPage(browser, { inside: false, storage: 'dark' });
  await fixed.page.emulateMedia({ colorScheme: 'light' });
  await fixed.page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));
  assert.equal((await themeOf(fixed.page)).theme, 'dark');
  await fixed.close();
});

test('a late get_appearance answer never undoes a newer event', async () => {
  const view = await openPage(browser, { holds: ['get_appearance'], storage: 'dark' });
  await view.page.waitForFunction(() => window.__fake.pendingCount('get_appearance') === 1);
  await view.emit('appearance-changed', 'light');
  await view.fake(() => window.__fake.release('get_appearance', { value: 'dark' }));
  assert.equal((await themeOf(view.page)).theme, 'light');
  await view.close();
});

test('window focus asks the core again', async () => {
  const view = await openSettings(browser);
  await view.fake(() => (window.__fake.core.snapshot.settings.appearance = 'light'));
  await view.page.evaluate(() => window.dispatchEvent(new Event('focus')));
  await view.page.waitForFunction(() => document.documentElement.dataset.theme === 'light');
  await view.close();
});

test('a failed listen still syncs once', async () => {
  const view = await openPage(browser, {
    failures: { 'shell:event_listen': 'denied' },
    snapshot: coreSays('light'),
  });
  await view.page.waitForFunction(() => document.documentElement.dataset.theme === 'light');
  await view.close();
});

test('the appearance select saves the choice, or reverts and shows the refusal', async () => {
  const view = await openSettings(browser, { holds: ['set_appearance'] });
  const select = view.page.locator('#appearance');
  await select.selectOption('light');
  assert.equal(await select.isDisabled(), true);
  await view.fake(() => window.__fake.release('set_appearance'));
  await view.page.waitForFunction(() => !document.getElementById('appearance').disabled);
  assert.equal((await themeOf(view.page)).theme, 'light');
  assert.deepEqual((await view.calls()).find((c) => c.command === 'set_appearance').args, { appearance: 'light' });

  await select.selectOption('dark');
  await view.fake(() => window.__fake.release('set_appearance', { error: '無法儲存設定：磁碟已滿' }));
  await view.waitForText('#appearance-error', '無法儲存設定：磁碟已滿');
  assert.equal(await select.inputValue(), 'light');
  assert.equal((await themeOf(view.page)).theme, 'light');
  await view.close();
});
