// Texts from the core are shown as text wherever they land, never parsed as markup.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { details, monitorEntry, settings, snapshot, threeMonitors } from './support/fixtures.mjs';
import { launchBrowser, openSettings } from './support/harness.mjs';

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser.close());

const NAME = '<img src=x onerror="window.__injected=1">"&';
const TEXT = '<b onmouseover=alert(1)>錯誤</b>&amp;<script>window.__injected=2</script>';

test('core texts land as literal text in every place', async () => {
  const [dell, lg] = threeMonitors();
  const monitors = [
    { ...dell, name: NAME, details: { ...dell.details, note: TEXT } },
    { ...lg, name: NAME },
    monitorEntry({ id: 'dead', name: NAME, number: 9, brightness: null, error: TEXT, details: details() }),
  ];
  const coreState = snapshot({
    last_action: TEXT,
    storage_error: TEXT,
    shortcuts_error: null,
    monitor_errors: { 'DEL-A0B1-1234': TEXT },
  });
  const view = await openSettings(browser, {
    monitors,
    snapshot: coreState,
    failures: { set_brightness: TEXT, identify_monitor: TEXT, set_appearance: TEXT, restore_default: TEXT },
  });
  await view.emit('control-updated', coreState);
  const first = view.page.locator('article.monitor').first();
  const second = view.page.locator('article.monitor').nth(1);
  await first.locator('button.identify').click();
  await second.locator('input[type=range]').evaluate((input) => {
    input.value = '5';
    input.dispatchEvent(new Event('change', { bubbles: true }));
  });
  await view.page.locator('#appearance').selectOption('light');
  await view.waitForText('#appearance-error', TEXT);
  await view.page.waitForFunction(
    (text) => document.querySelectorAll('.slider-row + p.error')[1]?.textContent === text,
    TEXT,
  );

  const places = await view.page.evaluate(() => {
    const cards = document.querySelectorAll('article.monitor');
    return {
      'card title': cards[0].querySelector('h3').textContent,
      'identify label': cards[0].querySelector('button.identify').getAttribute('aria-label'),
      'slider label': cards[0].querySelector('input[type=range]').getAttribute('aria-label'),
      'details note': cards[0].querySelector('.specs ~ .info-note').textContent,
      'identify line': cards[0].querySelector('.specs + p.error').textContent,
      'auto-restore line': cards[0].querySelector('.presets p.error').textContent,
      'slider line': cards[1].querySelector('.slider-row + p.error').textContent,
      'uncontrollable card': cards[2].querySelector('p.error:last-child').textContent,
      'last action': document.getElementById('last-action').textContent,
      'control error': document.getElementById('control-error').textContent,
      'appearance error': document.getElementById('appearance-error').textContent,
    };
  });
  const expected = {
    'card title': NAME,
    'identify label': `識別螢幕 1 ${NAME}`,
    'slider label': `${NAME} 亮度`,
    'details note': TEXT,
    'identify line': TEXT,
    'auto-restore line': TEXT,
    'slider line': TEXT,
    'uncontrollable card': TEXT,
    'last action': TEXT,
    'control error': TEXT,
    'appearance error': TEXT,
  };
  assert.deepEqual(places, expected);

  const created = await view.page.evaluate(() => ({
    injected: window.__injected ?? null,
    elements: document.querySelectorAll('#app img:not(.brand), #app b, #app script').length,
  }));
  assert.deepEqual(created, { injected: null, elements: 0 });
  await view.close();
});

test('a failed load shows its text as text in the status line', async () => {
  const view = await openSettings(browser, { monitors: [], snapshot: snapshot({ settings: settings() }) });
  await view.fake((text) => window.__fake.fail('list_monitors', text), TEXT);
  await view.page.locator('#refresh').click();
  await view.waitForText('#status', TEXT);
  assert.equal(await view.page.locator('#status *').count(), 0);
  await view.close();
});
