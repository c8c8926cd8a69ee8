// Opens the page as the shell serves it: the embedded assets under the exact policy the shell sends, with
// the fake bridge installed before the module runs.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { extname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { installFakeAutomation } from './fake_automation.mjs';
import { installFakeShell } from './fake_shell.mjs';
import { installShortcutCore } from './fake_shortcut_core.mjs';
import { snapshot, threeMonitors } from './fixtures.mjs';

const repository = resolve(fileURLToPath(import.meta.url), '../../../..');
const servedDir = process.env.SORIVANE_SERVED_DIR ?? join(repository, 'build/native/frontend/served');
if (!existsSync(join(servedDir, 'policy.txt'))) {
  throw new Error(`no served assets in ${servedDir}: build first, or set SORIVANE_SERVED_DIR`);
}
const policy = readFileSync(join(servedDir, 'policy.txt'), 'utf8');
const ORIGIN = 'http://app.test';
const CLOCK_START = Date.UTC(2026, 11, 15, 9, 0);
const MIME_TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
};

export async function launchBrowser() {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-background-networking',
      '--disable-component-update',
      '--no-first-run',
      '--disable-sync',
    ],
  });
}

async function serveAssets(context) {
  await context.route(`${ORIGIN}/**`, (route) => {
    const path = new URL(route.request().url()).pathname;
    const file = join(servedDir, path);
    if (!file.startsWith(servedDir) || !existsSync(file) || path === '/policy.txt') {
      return route.fulfill({ status: 404, body: '' });
    }
    const headers = { 'content-type': MIME_TYPES[extname(file)] ?? 'application/octet-stream' };
    if (path.endsWith('.html')) headers['content-security-policy'] = policy;
    return route.fulfill({ status: 200, headers, body: readFileSync(file) });
  });
}

// Options: query ("?quick=1"), inside (the in-shell flag), label, monitors, snapshot, colorRows, failures, holds,
// version, osd (the notice get_osd_state answers), storage (a value for "sorivane-appearance"), clock (install
// a paused fake clock), viewport, heldByOthers (accelerator -> the service's text for a combination another
// program holds).
export async function openPage(browser, options = {}) {
  const context = await browser.newContext({ viewport: options.viewport ?? { width: 640, height: 680 } });
  await serveAssets(context);
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(`console: ${message.text()}`);
  });
  await page.addInitScript(() => {
    document.addEventListener('securitypolicyviolation', (event) => {
      console.error(`policy violation: ${event.violatedDirective} ${event.blockedURI}`);
    });
  });
  if (options.storage !== undefined) {
    await page.addInitScript((value) => window.localStorage.setItem('sorivane-appearance', value), options.storage);
  }
  await page.addInitScript(installFakeShell, {
    inside: options.inside ?? true,
    label: options.label ?? 'main',
    monitors: options.monitors ?? threeMonitors(),
    snapshot: options.snapshot ?? snapshot(),
    colorRows: options.colorRows ?? [],
    failures: options.failures ?? {},
    holds: options.holds ?? [],
    version: options.version ?? '0.1.0',
    osd: options.osd ?? null,
  });
  await page.addInitScript(installFakeAutomation);
  await page.addInitScript(installShortcutCore, { heldByOthers: options.heldByOthers ?? {} });
  // A paused clock: page timers run only when a test advances it, however slow the machine is.
  if (options.clock) {
    await page.clock.install({ time: CLOCK_START });
    // Far enough ahead that a slow machine has not passed it yet; no page timer exists before the load.
    await page.clock.pauseAt(CLOCK_START + 10_000);
  }
  await page.goto(`${ORIGIN}/index.html${options.query ?? ''}`);

  return {
    page,
    problems,
    calls: () => page.evaluate(() => window.__fake.calls),
    commands: async () => (await page.evaluate(() => window.__fake.calls)).map((call) => call.command),
    fake: (fn, arg) => page.evaluate(fn, arg),
    emit: (event, payload) => page.evaluate(([e, p]) => window.__fake.emit(e, p), [event, payload]),
    text: (selector) => page.locator(selector).textContent(),
    waitForText: (selector, text) =>
      page.waitForFunction(([s, t]) => document.querySelector(s)?.textContent === t, [selector, text]),
    async close() {
      await context.close();
      assert.deepEqual(problems, [], 'the page ran without errors or policy violations');
    },
  };
}

// The settings window once its first load has shown the monitors.
export async function openSettings(browser, options = {}) {
  const view = await openPage(browser, options);
  await view.page.waitForFunction(() => /^偵測到|^未偵測到/.test(document.getElementById('status')?.textContent));
  return view;
}
