// The debug window in a real headless Chromium: after a little typing in the editor it opens from
// the status menu (which offers it under TARNO_DEBUG_TAP), shows the live request the typing made
// and the twelve sections, fits its window without spilling over and the screen under the menu bar,
// and is saved as debug-window.png. No sleeps: every wait is for a condition the page shows.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const readline = require('node:readline');
const support = require('./support.cjs');

const { TIMEOUT, shots } = support;
const harnessPath = process.env.VELN_HARNESS;

test('the debug window opens from the status menu after typing and shows what the typing fed the model', async () => {
  assert.ok(harnessPath, 'VELN_HARNESS names the harness program');
  fs.mkdirSync(shots, { recursive: true });
  const { home, env } = support.freshHome('veln-debug-');
  if (process.env.VELN_TINY_MODEL) env.TARNO_GGUF = process.env.VELN_TINY_MODEL;
  env.TARNO_DEBUG_TAP = '1';
  fs.mkdirSync(path.join(home, 'config/Tarno'), { recursive: true });
  fs.writeFileSync(path.join(home, 'config/Tarno/defaults.json'), JSON.stringify({ onboarded: true, lastSeenReleaseNotesVersion: '0.1.0' }));
  // The debug switch mirrors every diagnostic line to standard error: nobody reads it here.
  const harness = spawn(harnessPath, [], { env, stdio: ['pipe', 'pipe', 'ignore'] });
  const ended = new Promise((resolve) => harness.once('exit', resolve));
  const lines = readline.createInterface({ input: harness.stdout });
  // Sends one command to the harness and waits for its "ok".
  const command = (text) => new Promise((resolve) => {
    const onLine = (line) => { if (line === 'ok') { lines.off('line', onLine); resolve(); } };
    lines.on('line', onLine);
    harness.stdin.write(text + '\n');
  });
  let browser;
  try {
    const url = await new Promise((resolve, reject) => {
      const onLine = (line) => { if (line.startsWith('url ')) { lines.off('line', onLine); resolve(line.slice(4)); } };
      lines.on('line', onLine);
      ended.then((code) => reject(new Error(`the harness ended with ${code}`)));
    });
    browser = await support.launchBrowser(home);
    // The page at the size of its screen: the window must fit it.
    const { page, violations } = await support.openPage(browser, url);

    // A little typing: the model is asked, and its answer shows as the ghost.
    await page.click('#editor textarea');
    await page.keyboard.press('End');
    await page.keyboard.press('Enter');
    await page.keyboard.type('It was a');
    const sent = await page.evaluate(() => window.__ui.seq);
    await page.waitForFunction((n) => window.__ui.ack >= n, { timeout: TIMEOUT }, sent);
    await page.waitForFunction(() => window.__ui.ghost !== '', { timeout: 3 * TIMEOUT });

    await page.click('.status-item');
    await page.waitForSelector('#menu:not([hidden]) .mi', { timeout: TIMEOUT });
    const titles = await page.$$eval('#menu .mi', (rows) => rows.map((r) => r.dataset.title));
    assert.ok(titles.includes('Debug\u2026'), `no Debug item in the status menu: ${titles.join(', ')}`);
    await page.evaluate(() => [...document.querySelectorAll('#menu .mi')].find((r) => r.dataset.title === 'Debug\u2026').click());
    const win = '.win[data-view="DebugView"]';
    const node = (id) => `${win} [data-n="${id}"]`;
    await page.waitForSelector(node('content/logs'), { timeout: TIMEOUT });

    // The request the typing made is a live row, with its typed text and the model's answer.
    await page.waitForFunction((s) => document.querySelector(s) && document.querySelector(s).children.length > 0,
      { timeout: TIMEOUT }, node('content/predictions/rows'));
    const row = await page.$eval(node('content/predictions/rows'), (r) => r.children[0].innerText);
    assert.match(row, /\u2026.*It was a/s);
    assert.match(row, /brief: /);
    assert.doesNotMatch(row, /\u00B7\s*\u00B7/, 'no empty field between two separators');
    const headings = await page.$$eval(`${win} [data-n^="content/"][data-n$="/title"]`,
      (ts) => ts.filter((t) => t.dataset.n.split('/').length === 3 && t.dataset.n !== 'content/header/title').map((t) => t.textContent));
    assert.equal(headings.length, 12);
    assert.match(headings[1], /^LIVE PREDICTIONS \(\d+\), TYPED \u2192 PREDICTED, WITH THE BRIEF$/);
    assert.match(await page.$eval(node('content/status/model/value'), (v) => v.textContent), /^ready$/);

    // Nothing spills out of its box: every text fits its row, every row its section, sideways.
    const spills = await page.$eval(win, (w) => {
      const content = w.querySelector('.content').getBoundingClientRect();
      return [...w.querySelectorAll('.content [data-n]')]
        .map((e) => ({ id: e.dataset.n, r: e.getBoundingClientRect() }))
        .filter(({ r }) => r.width > 0 && (r.left < content.left - 0.5 || r.right > content.right + 0.5))
        .map(({ id }) => id);
    });
    assert.deepEqual(spills, []);
    // The whole window on the screen: under the menu bar, its bottom edge on the screen.
    const fit = await page.evaluate((s) => {
      const r = document.querySelector(s).getBoundingClientRect();
      const screen = document.querySelector('#screen').getBoundingClientRect();
      const bar = document.querySelector('#menubar').getBoundingClientRect();
      return { top: r.top, bottom: r.bottom, width: r.width, height: r.height, barBottom: bar.bottom, screenBottom: screen.bottom };
    }, win);
    assert.ok(fit.width >= 600 && fit.height >= 760, `the window is ${JSON.stringify(fit)}`);
    assert.ok(fit.top >= fit.barBottom - 0.5 && fit.bottom <= fit.screenBottom + 0.5, `the window is cut: ${JSON.stringify(fit)}`);
    await support.assertDrawn(assert, page);
    await (await page.$(win)).screenshot({ path: path.join(shots, 'debug-window.png') });

    // A copied picture shows at the next refresh, drawn from its own pixels.
    await command('copyimage');
    await page.waitForSelector(node('content/clipboard/image'), { timeout: TIMEOUT });
    assert.equal(await page.$eval(node('content/clipboard/imageCaption'), (c) => c.textContent), 'Image on clipboard: 320\u00D7180');
    const picture = await page.$eval(`${node('content/clipboard/image')} img`, (i) => [i.naturalWidth, i.naturalHeight, i.complete]);
    assert.deepEqual(picture, [213, 120, true]);
    assert.deepEqual(violations, [], 'the picture needs nothing the page policy refuses');

    // The lower sections, scrolled into the window.
    for (const [section, name] of [['content/clipboard', 'debug-window-state.png'], ['content/logs', 'debug-window-logs.png']]) {
      await page.$eval(node(section), (e) => e.scrollIntoView({ block: 'end' }));
      await (await page.$(win)).screenshot({ path: path.join(shots, name) });
    }

    // "Clear" empties the live requests in the program itself.
    await page.click(node('content/predictions/header/clear'));
    await page.waitForSelector(node('content/predictions/empty'), { timeout: TIMEOUT });
  } finally {
    if (browser) await browser.close();
    if (harness.exitCode === null) {
      harness.stdin.end('quit\n');
      await ended;
    }
    fs.rmSync(home, { recursive: true, force: true });
  }
});
