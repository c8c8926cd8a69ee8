import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { launchBrowser, openPage, openSettings } from './support/harness.mjs';

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser.close());

describe('page modes', () => {
  const cases = [
    ['', 'settings'],
    ['?identify=12', 'identify 12'],
    ['?identify=02', 'identify 02'],
    ['?identify=1a', 'settings'],
    ['?identify=-1', 'settings'],
    ['?identify=', 'settings'],
    ['?identify=%EF%BC%91', 'settings'],
    ['?quick=1&identify=3', 'quick'],
    ['?osd=1&quick=1', 'quick'],
    ['?osd=1&identify=3', 'osd'],
    ['?quick=true', 'settings'],
    ['?quick=2&quick=1', 'settings'],
  ];
  for (const [query, expected] of cases) {
    test(`"${query}" opens ${expected}`, async () => {
      const view = await openPage(browser, { query, label: 'quick-panel' });
      const shown = await view.page.evaluate(() => {
        const body = document.body.classList;
        if (body.contains('quick-panel')) return 'quick';
        if (body.contains('brightness-overlay')) return 'osd';
        if (body.contains('identifying')) return `identify ${document.querySelector('#app strong').textContent}`;
        return document.querySelector('#monitors') ? 'settings' : 'nothing';
      });
      assert.equal(shown, expected);
      await view.close();
    });
  }
});

test('identify overlay shows its label and asks nothing of the core', async () => {
  const view = await openPage(browser, { query: '?identify=7', label: 'identify-7' });
  assert.equal(await view.text('#app span'), 'SORIVANE · 螢幕');
  assert.deepEqual((await view.commands()).filter((c) => !c.startsWith('shell:') && c !== 'get_appearance'), []);
  await view.close();
});

test('outside the shell the settings window is a preview that calls nothing', async () => {
  const view = await openPage(browser, { inside: false });
  await view.page.waitForFunction(() => document.getElementById('status').textContent.startsWith('Error: '));
  assert.match(await view.text('#status'), /^Error: 此網頁僅供介面預覽。\S+/);
  assert.equal(await view.page.locator('article.monitor').count(), 0);
  assert.equal(await view.text('.app-version'), '');
  assert.equal(await view.page.locator('.app-version').isVisible(), false);
  await view.page.evaluate(() => window.__fake.emit('control-updated', null));
  await view.page.locator('#refresh').click();
  assert.deepEqual(await view.calls(), []);
  await view.close();
});

describe('context menu inside the shell', () => {
  const targets = [
    ['<input type="range">', false],
    ['<button>b</button>', false],
    ['<select><option>a</option></select>', false],
    ['<input type="checkbox">', false],
    ['<input type="text" readonly>', false],
    ['<input type="text" disabled>', false],
    ['<p>plain</p>', false],
    ['<input type="text">', true],
    ['<input type="number">', true],
    ['<input type="time">', true],
    ['<textarea></textarea>', true],
    ['<textarea readonly></textarea>', false],
    ['<div contenteditable="true">x</div>', true],
  ];
  for (const inside of [true, false]) {
    test(`${inside ? 'inside' : 'outside'} the shell`, async () => {
      const view = await openPage(browser, { inside });
      const shown = await view.page.evaluate((markups) => {
        return markups.map((markup) => {
          const holder = document.createElement('div');
          holder.innerHTML = markup;
          document.body.append(holder);
          const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
          holder.firstElementChild.dispatchEvent(event);
          holder.remove();
          return !event.defaultPrevented;
        });
      }, targets.map(([markup]) => markup));
      const expected = targets.map(([, allowed]) => allowed || !inside);
      assert.deepEqual(shown, expected);
      await view.close();
    });
  }
});

test('the version badge', async (t) => {
  const cases = [
    [{ version: '0.1.0' }, 'v0.1.0'],
    [{ version: '' }, ''],
    [{ version: 12 }, ''],
    [{ failures: { 'shell:app_version': 'denied' } }, '版本未知'],
  ];
  for (const [options, expected] of cases) {
    await t.test(JSON.stringify(options), async () => {
      const view = await openSettings(browser, options);
      await view.waitForText('h1', `Sorivane ${expected}`);
      await view.close();
    });
  }
});
