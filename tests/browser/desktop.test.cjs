// The desktop in a browser, checked in a real headless Chromium: the loopback server's refusals,
// the page loading, the status menu and the About window, the editor's keys going through the
// program, the overlay drawn where its frame puts it, a reconnect. Wiring only: what the views
// show is tested on the outline. One browser per run, a fresh context per test, no sleeps: every
// wait is for a condition the page exposes. Screenshots go to $VELN_SCREENSHOTS.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const readline = require('node:readline');
const support = require('./support.cjs');

const { TIMEOUT, shots } = support;
const harnessPath = process.env.VELN_HARNESS;

let harness;
let lines;
let url;
let origin;
let browser;
let home;

// Sends one command to the harness and waits for its "ok"; answers the lines printed before it.
let printed = [];
function command(text) {
  return new Promise((resolve) => {
    printed = [];
    lines.once('ok', () => resolve(printed));
    harness.stdin.write(text + '\n');
  });
}

function request({ method = 'GET', pathName = '/', headers = {}, body }) {
  const u = new URL(origin);
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port: u.port, method, path: pathName, headers }, (res) => {
      res.resume();
      resolve(res.statusCode);
    });
    req.on('error', reject);
    if (body) req.write(body);
    req.end();
  });
}

// Runs `body` on a page of a fresh browser context, which is closed however the body ends.
async function withPage(body) {
  const opened = await support.openPage(browser, url);
  try {
    await body(opened);
    support.assertNoErrors(assert, opened.errors);
  } finally {
    await opened.context.close();
  }
}
const assertDrawn = (page) => support.assertDrawn(assert, page);

// Waits for the ghost the page shows to be `text`; a timeout says what the page showed instead.
// A suggestion from the model takes a good part of a second on a busy machine: it gets longer.
async function waitForGhost(page, text) {
  try {
    await page.waitForFunction((t) => window.__ui.ghost === t, { timeout: 3 * TIMEOUT }, text);
  } catch (e) {
    const state = await page.evaluate(() => ({ ghost: window.__ui.ghost, field: document.querySelector('#editor textarea').value }));
    throw new Error(`waited for the ghost ${JSON.stringify(text)}; the page shows ${JSON.stringify(state)}`, { cause: e });
  }
}

before(async () => {
  assert.ok(harnessPath, 'VELN_HARNESS names the harness program');
  fs.mkdirSync(shots, { recursive: true });
  let env;
  ({ home, env } = support.freshHome('veln-browser-'));
  // Predictions come from the tiny deterministic model, which always goes on the same way.
  if (process.env.VELN_TINY_MODEL) env.TARNO_GGUF = process.env.VELN_TINY_MODEL;
  // An onboarded user: the launch opens the control panel rather than the walk-through.
  fs.mkdirSync(path.join(home, 'config/Tarno'), { recursive: true });
  // A service address where nothing answers: the Beta pane offers what it does with a service.
  fs.writeFileSync(path.join(home, 'config/Tarno/defaults.json'), JSON.stringify({ onboarded: true, lastSeenReleaseNotesVersion: '0.1.0',
    serviceBaseURL: 'http://127.0.0.1:1' }));
  harness = spawn(harnessPath, [], { env, stdio: ['pipe', 'pipe', 'inherit'] });
  lines = readline.createInterface({ input: harness.stdout });
  url = await new Promise((resolve, reject) => {
    lines.on('line', (line) => {
      if (line.startsWith('url ')) resolve(line.slice(4));
      else if (line === 'ok') lines.emit('ok');
      else printed.push(line);
    });
    harness.on('exit', (code) => reject(new Error(`the harness ended with ${code}`)));
  });
  origin = new URL(url).origin;
  browser = await support.launchBrowser(home);
});

after(async () => {
  if (browser) await browser.close();
  if (harness && harness.exitCode === null) {
    const ended = new Promise((resolve) => harness.once('exit', resolve));
    harness.stdin.end('quit\n');
    await ended;
  }
  if (home) fs.rmSync(home, { recursive: true, force: true });
});

test('the server refuses requests without the token, from another Host or another Origin', async () => {
  const token = new URL(url).searchParams.get('token');
  const host = new URL(url).host;
  const cookie = `veln_session=${token}`;
  const json = { 'Content-Type': 'application/json' };
  const body = JSON.stringify({ session: 'x', evs: [] });
  const rows = [
    ['page without a cookie', { pathName: '/', headers: { Host: host } }, 403],
    ['wrong token in the address', { pathName: '/?token=00', headers: { Host: host } }, 403],
    ['right token from another Host', { pathName: `/?token=${token}`, headers: { Host: `evil.example:${new URL(url).port}` } }, 403],
    ['right token', { pathName: `/?token=${token}`, headers: { Host: host } }, 303],
    ['script with the cookie', { pathName: '/page.js', headers: { Host: host, Cookie: cookie } }, 200],
    ['anything else', { pathName: '/etc/passwd', headers: { Host: host, Cookie: cookie } }, 404],
    ['post from a foreign Origin', { method: 'POST', pathName: '/ev', headers: { Host: host, Cookie: cookie, Origin: 'http://evil.example', ...json }, body }, 403],
    ['post without an Origin', { method: 'POST', pathName: '/ev', headers: { Host: host, Cookie: cookie, ...json }, body }, 403],
    ['post that is not JSON', { method: 'POST', pathName: '/ev', headers: { Host: host, Cookie: cookie, Origin: origin, 'Content-Type': 'text/plain' }, body }, 415],
    ['post too large', { method: 'POST', pathName: '/ev', headers: { Host: host, Cookie: cookie, Origin: origin, ...json }, body: 'x'.repeat(65 * 1024) }, 413],
    ['post from the page', { method: 'POST', pathName: '/ev', headers: { Host: host, Cookie: cookie, Origin: origin, ...json }, body }, 204],
  ];
  for (const [name, options, status] of rows) assert.equal(await request(options), status, name);
});

test('the page loads with the token, shows the menu bar and the editor, and needs no inline script', () => withPage(async ({ page, violations }) => {
  assert.equal(new URL(page.url()).search, '', 'the token leaves the address bar');
  await assertDrawn(page);
  assert.ok(await page.$('#editor textarea'), 'the stand-in editor is shown');
  await page.screenshot({ path: path.join(shots, 'desktop.png') });
  for (const win of await page.$$('.win[data-w]')) {
    const name = await win.evaluate((w) => w.dataset.view);
    await win.screenshot({ path: path.join(shots, `window-${name}.png`) });
  }
  assert.deepEqual(violations, []);
}));

test('the status menu opens and its About item shows the About window', () => withPage(async ({ page }) => {
  await page.click('.status-item');
  await page.waitForSelector('#menu:not([hidden]) .mi', { timeout: TIMEOUT });
  await page.screenshot({ path: path.join(shots, 'status-menu.png') });
  await page.click('.status-item'); // closed again; openAbout opens it
  await page.waitForSelector('#menu[hidden]', { timeout: TIMEOUT });
  const about = await support.openAbout(page);
  const text = await about.evaluate((a) => a.innerText);
  assert.match(text, /Veln/);
  assert.match(text, /Version/);
  await assertDrawn(page);
  await (await page.$('.win[data-view="AboutPanel"]')).screenshot({ path: path.join(shots, 'window-AboutPanel.png') });
  // Its close button closes it.
  await page.click('.win[data-view="AboutPanel"] [data-close]');
  await page.waitForFunction(() => !document.querySelector('.win[data-view="AboutPanel"]'), { timeout: TIMEOUT });
}));

test('keys typed in the editor reach the field through the program', () => withPage(async ({ page }) => {
  const area = await page.$('#editor textarea');
  await area.click();
  await page.keyboard.type('Hello, wor');
  await page.keyboard.press('Backspace');
  await page.keyboard.press('Enter');
  await page.keyboard.type('ld');
  await page.waitForFunction(() => document.querySelector('#editor textarea').value === 'Hello, wo\nld', { timeout: TIMEOUT });
  const sent = await page.evaluate(() => window.__ui.seq);
  await page.waitForFunction((n) => window.__ui.ack >= n, { timeout: TIMEOUT }, sent);
  const caret = await page.$eval('#editor textarea', (t) => [t.selectionStart, t.selectionEnd]);
  assert.deepEqual(caret, [12, 12]);
  assert.ok(await area.evaluate((t) => t.isConnected && document.activeElement === t), 'the text area was replaced while typing');
  // A ghost laid out as the desktop lays out text continues the line at the page's caret.
  await command('ghost s are here');
  await page.waitForFunction(() => window.__ui.ghost === 's are here', { timeout: TIMEOUT });
  const editor = await page.$eval('#editor', (e) => { const r = e.getBoundingClientRect(); return [r.left, r.top]; });
  await page.screenshot({ path: path.join(shots, 'editor-ghost.png'), clip: { x: editor[0], y: editor[1], width: 360, height: 110 } });
  // Dragged by its title bar, the window stays where it was dropped once the program has it, even
  // when the desktop is redrawn during the drag (here: the ghost goes).
  const [left, top] = await page.$eval('#editor', (e) => [e.offsetLeft, e.offsetTop]);
  await page.mouse.move(left + 300, top + 10);
  await page.mouse.down();
  await page.mouse.move(left + 250, top + 70, { steps: 3 });
  await command('hide');
  await page.waitForFunction(() => window.__ui.ghost === '', { timeout: TIMEOUT });
  await page.mouse.up();
  const moved = await page.evaluate(() => window.__ui.seq);
  await page.waitForFunction((n) => window.__ui.ack >= n, { timeout: TIMEOUT }, moved);
  await page.waitForFunction((x, y) => { const e = document.querySelector('#editor'); return e.offsetLeft === x && e.offsetTop === y; },
    { timeout: TIMEOUT }, left - 50, top + 60);
}));

test('typing in the editor shows the ghost, Tab inserts its first word, Esc hides it and Esc again brings it back', () => withPage(async ({ page }) => {
  await command('predict');
  const field = () => page.$eval('#editor textarea', (t) => t.value);
  const settled = async () => {
    const sent = await page.evaluate(() => window.__ui.seq);
    await page.waitForFunction((n) => window.__ui.ack >= n, { timeout: TIMEOUT }, sent);
  };
  await page.click('#editor textarea');
  await page.keyboard.press('End');
  await page.keyboard.press('Enter');
  await page.keyboard.type('It was a');
  await settled();
  const before = await field();
  assert.ok(before.endsWith('\nIt was a'), before);
  // The deterministic model always goes on the same way after " a".
  await waitForGhost(page, ' great meeting next week!');
  // Drawn in grey on the caret's line, right of the text.
  const [ghost, area] = await page.evaluate(() => {
    const r = (e) => { const b = e.getBoundingClientRect(); return { left: b.left, top: b.top, bottom: b.bottom, right: b.right }; };
    return [r(document.querySelector('.overlay')), r(document.querySelector('#editor textarea'))];
  });
  assert.ok(ghost.left > area.left && ghost.top >= area.top && ghost.bottom <= area.bottom, JSON.stringify({ ghost, area }));
  await page.screenshot({ path: path.join(shots, 'editor-typing-ghost.png'), clip: { x: area.left - 20, y: area.top - 40, width: 500, height: 200 } });

  // Tab takes the first word of the ghost and stays in the field.
  await page.keyboard.press('Tab');
  await settled();
  await page.waitForFunction((t) => document.querySelector('#editor textarea').value === t, { timeout: TIMEOUT }, before + ' great ');
  assert.equal(await page.evaluate(() => document.activeElement === document.querySelector('#editor textarea')), true,
    'Tab left the field');

  // The rest of the suggestion follows, its first letter where the text area draws its caret,
  // never under it.
  await waitForGhost(page, 'meeting next week!');
  const { caret, letter } = await page.evaluate(() => {
    // The caret's place: a copy of the text up to it, laid out as the text area lays it out.
    const ta = document.querySelector('#editor textarea');
    const style = getComputedStyle(ta);
    const box = ta.getBoundingClientRect();
    const copy = document.createElement('div');
    for (const p of ['fontFamily', 'fontSize', 'lineHeight', 'letterSpacing', 'padding', 'whiteSpace', 'overflowWrap',
      'wordBreak', 'tabSize', 'boxSizing', 'border']) copy.style[p] = style[p];
    Object.assign(copy.style, { position: 'absolute', visibility: 'hidden', width: `${box.width}px`,
      left: `${box.left}px`, top: `${box.top - ta.scrollTop}px` });
    copy.textContent = ta.value.slice(0, ta.selectionStart);
    const mark = document.createElement('span');
    mark.textContent = '\u200b';
    copy.appendChild(mark);
    document.body.appendChild(copy);
    const at = mark.getBoundingClientRect();
    copy.remove();
    const range = document.createRange();
    const text = document.querySelector('.overlay .ghost').firstChild;
    range.setStart(text, 0);
    range.setEnd(text, 1);
    const first = range.getBoundingClientRect();
    return { caret: { left: at.left, top: at.top, bottom: at.bottom }, letter: { left: first.left, top: first.top } };
  });
  assert.ok(letter.left >= caret.left - 0.5 && letter.left - caret.left < 2, JSON.stringify({ caret, letter }));
  assert.ok(letter.top >= caret.top - 4 && letter.top < caret.bottom, JSON.stringify({ caret, letter }));
  await page.screenshot({ path: path.join(shots, 'editor-caret-ghost.png'), clip: { x: caret.left - 120, y: caret.top - 20, width: 300, height: 60 } });
  const shown = await field();
  await page.keyboard.press('Escape');
  await settled();
  await page.waitForFunction(() => window.__ui.ghost === '' && !document.querySelector('.overlay'), { timeout: TIMEOUT });
  assert.equal(await field(), shown);
  // Esc again is the force-predict shortcut: the suggestion comes back.
  await page.keyboard.press('Escape');
  await waitForGhost(page, 'meeting next week!');
  assert.equal(await field(), shown);
}));

test('an overlay panel is drawn where its frame puts it, with its text', () => withPage(async ({ page }) => {
  // Screen points, bottom-left origin: 600 up from the bottom of a 900-point screen is 280 down.
  await command('overlay 300 600 220 20 inline world peace');
  await page.waitForFunction(() => window.__ui.ghost === 'world peace', { timeout: TIMEOUT });
  const box = await page.$eval('.overlay', (o) => { const r = o.getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; });
  assert.deepEqual(box, [300, 280, 220, 20]);
  const color = await page.$eval('.overlay .ghost', (g) => getComputedStyle(g).color);
  assert.equal(color, 'rgb(140, 140, 143)');
  await page.screenshot({ path: path.join(shots, 'overlay-inline.png'), clip: { x: 250, y: 250, width: 340, height: 80 } });
  await command('overlay 300 600 240 24 pill in a pill');
  await page.waitForFunction(() => window.__ui.ghost === 'in a pill', { timeout: TIMEOUT });
  await page.screenshot({ path: path.join(shots, 'overlay-pill.png'), clip: { x: 250, y: 250, width: 340, height: 80 } });
  await command('hide');
  await page.waitForFunction(() => !document.querySelector('.overlay'), { timeout: TIMEOUT });
}));

test("the view layer's controls send what the user meant and show what the program answers", () => withPage(async ({ page }) => {
  await command('kit');
  const win = '.win[data-view="KitSample"]';
  await page.waitForSelector(`${win} [data-n="launch"]`, { timeout: TIMEOUT });
  const node = (id) => `${win} [data-n="${id}"]`;
  await page.click(`${node('launch')} input`);
  await page.waitForFunction((s) => document.querySelector(s).checked, { timeout: TIMEOUT }, `${node('launch')} input`);
  await page.select(`${node('updates')} select`, 'stable');
  await page.click(`${node('kind')} button[data-v="feedback"]`);
  await page.waitForFunction((s) => document.querySelector(s).classList.contains('on'), { timeout: TIMEOUT }, `${node('kind')} button[data-v="feedback"]`);
  await page.click(node('name'));
  await page.keyboard.type('Ada');
  await page.waitForFunction((s) => document.querySelector(s).textContent === 'Hello, Ada', { timeout: TIMEOUT }, node('row/hello'));
  // Each click redraws the button: the next click waits for the new one.
  await page.click(node('row/count'));
  await page.waitForFunction((s) => document.querySelector(s).textContent === 'Count 1', { timeout: TIMEOUT }, node('row/count'));
  await page.click(node('row/count'));
  await page.waitForFunction((s) => document.querySelector(s).textContent === 'Count 2', { timeout: TIMEOUT }, node('row/count'));
  await page.click(node('shortcut/recorder'));
  await page.waitForFunction((s) => document.querySelector(s).textContent === 'Press keys…', { timeout: TIMEOUT }, node('shortcut/recorder'));
  await page.keyboard.down('Control');
  await page.keyboard.down('Shift');
  await page.keyboard.press('KeyK');
  await page.keyboard.up('Shift');
  await page.keyboard.up('Control');
  await page.waitForFunction((s) => document.querySelector(s).textContent === '40/393216', { timeout: TIMEOUT }, node('shortcut/recorder'));
  const sent = await page.evaluate(() => window.__ui.seq);
  await page.waitForFunction((n) => window.__ui.ack >= n, { timeout: TIMEOUT }, sent);
  assert.deepEqual(await command('state'), ['launch=true channel=stable kind=feedback name=Ada count=2 shortcut=40/393216']);
  await assertDrawn(page);
  await (await page.$(win)).screenshot({ path: path.join(shots, 'window-KitSample.png') });
  await page.click(`${win} [data-close]`);
  await page.waitForFunction((s) => !document.querySelector(s), { timeout: TIMEOUT }, win);
}));

test('the control panel opens from the status menu, switches through its panes and flips the master switch', () => withPage(async ({ page }) => {
  const win = '.win[data-view="ControlPanelView"]';
  const node = (id) => `${win} [data-n="${id}"]`;
  const chooseInMenu = async (title) => {
    await page.click('.status-item');
    await page.waitForSelector('#menu:not([hidden]) .mi', { timeout: TIMEOUT });
    const titles = await page.$$eval('#menu .mi', (rows) => rows.map((r) => r.dataset.title));
    if (title) await page.evaluate((t) => [...document.querySelectorAll('#menu .mi')].find((r) => r.dataset.title === t).click(), title);
    else await page.click('.status-item');
    return titles;
  };
  // It opens at launch for an onboarded user; closed, it comes back from the menu.
  if (await page.$(win)) {
    await page.click(`${win} [data-close]`);
    await page.waitForFunction((s) => !document.querySelector(s), { timeout: TIMEOUT }, win);
  }
  // The menu writes its shortcuts as Linux does, and while it is open they choose its items.
  await page.click('.status-item');
  await page.waitForSelector('#menu:not([hidden]) .mi', { timeout: TIMEOUT });
  const shortcuts = await page.$$eval('#menu .mi', (rows) => rows.map((r) => r.querySelector('.keq').textContent).filter(Boolean));
  assert.deepEqual(shortcuts, ['Ctrl+,', 'Ctrl+Q']);
  await page.keyboard.down('Control');
  await page.keyboard.press('Comma');
  await page.keyboard.up('Control');
  await page.waitForSelector('#menu[hidden]', { timeout: TIMEOUT });
  await page.waitForSelector(node('hstack#0/detail/home'), { timeout: TIMEOUT });
  const panes = [['home', 'PERMISSIONS'], ['models', 'MODEL'], ['context', 'CONTEXT'], ['general', 'PER-APP CONTROL'],
    ['beta', 'VELN BETA'], ['tryIt', 'TRY IT HERE']];
  for (const [key, firstCard] of panes) {
    await page.click(node(`hstack#0/sidebar/panes/vstack#0/${key}`));
    await page.waitForSelector(node(`hstack#0/detail/${key}`), { timeout: TIMEOUT });
    const text = await page.$eval(node(`hstack#0/detail/${key}`), (d) => d.innerText);
    assert.ok(text.includes(firstCard), `${key} shows ${firstCard}: ${text}`);
    await assertDrawn(page);
    await (await page.$(win)).screenshot({ path: path.join(shots, `control-panel-${key}.png`) });
  }
  // No earlier test leaves predictions off.
  const toggle = `${node('hstack#0/sidebar/status/enabled')} input`;
  const state = node('hstack#0/sidebar/status/state');
  const before = await page.$eval(state, (t) => t.textContent);
  assert.equal(before, 'On');
  const after = 'Off';
  const menuTitle = (shown) => (shown === 'On' ? 'Disable Veln' : 'Enable Veln');
  assert.ok((await chooseInMenu(null)).includes(menuTitle(before)));
  await page.click(toggle);
  await page.waitForFunction((s, t) => document.querySelector(s).textContent === t, { timeout: TIMEOUT }, state, after);
  assert.ok((await chooseInMenu(null)).includes(menuTitle(after)), 'the status menu follows the stored setting');
  await page.click(toggle);
  await page.waitForFunction((s, t) => document.querySelector(s).textContent === t, { timeout: TIMEOUT }, state, before);
}));

test('the Context & Privacy and Apps & General panes write their settings, and the recorder records a shortcut', () => withPage(async ({ page }) => {
  const win = '.win[data-view="ControlPanelView"]';
  const node = (id) => `${win} [data-n="${id}"]`;
  const detail = (pane, path) => node(`hstack#0/detail/${pane}/${path}`);
  const shown = (selector) => page.waitForSelector(selector, { timeout: TIMEOUT });
  // The Context pane is drawn anew while its rows follow the system's answers, so a node found a
  // moment ago may be gone: a click goes where the control is shown, as a person's does.
  const clickShown = async (selector) => {
    const at = await page.$eval(selector, (el) => {
      el.scrollIntoView({ block: 'nearest' });
      const r = el.getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
    });
    await page.mouse.click(at.x, at.y);
  };
  const gone = (selector) => page.waitForFunction((s) => !document.querySelector(s), { timeout: TIMEOUT }, selector);
  const textIs = (selector, text) => page.waitForFunction((s, t) => document.querySelector(s)?.textContent === t, { timeout: TIMEOUT }, selector, text);
  const checked = (selector, on) => page.waitForFunction((s, v) => document.querySelector(s)?.checked === v, { timeout: TIMEOUT }, `${selector} input`, on);
  const settled = async () => {
    const sent = await page.evaluate(() => window.__ui.seq);
    await page.waitForFunction((n) => window.__ui.ack >= n, { timeout: TIMEOUT }, sent);
  };
  const settings = async () => (await command('settings'))[0];
  const shot = async (pane, state) => {
    await assertDrawn(page);
    await (await page.$(win)).screenshot({ path: path.join(shots, `control-panel-${pane}-${state}.png`) });
  };
  const openPane = async (key) => {
    await page.click(node(`hstack#0/sidebar/panes/vstack#0/${key}`));
    await shown(node(`hstack#0/detail/${key}`));
  };

  await command('apps');
  await command('screen-access 0');
  if (!(await page.$(win))) {
    await page.click('.status-item');
    await page.waitForSelector('#menu:not([hidden]) .mi', { timeout: TIMEOUT });
    await page.evaluate(() => [...document.querySelectorAll('#menu .mi')].find((r) => r.dataset.title === 'Open Veln…').click());
    await shown(node('hstack#0/detail/home'));
  }

  // Context & Privacy: the defaults, then every source on, three snippets and a profile.
  await openPane('context');
  const sources = (id) => detail('context', `contextSection/vstack#0/${id}`);
  assert.match(await settings(), /activity=true clipboard=false screen=false profile= /);
  await shot('context', 'default');
  await clickShown(`${sources('clipboard')} input`);
  await checked(sources('clipboard'), true);
  await clickShown(`${sources('screen')} input`);
  // This is Linux: nothing to grant, so no settings to open; the harness has the screen unreadable.
  await shown(sources('screenRecording/text'));
  assert.equal(await page.$eval(sources('screenRecording/text'), (t) => t.textContent), "The screen can't be read right now");
  assert.equal(await page.$(sources('screenRecording/openSettings')), null);
  await command('context Meeting moved to Thursday 3pm, room 4B');
  await command('context https://example.org/tides/spring-and-neap-tides-explained-for-sailors-and-surfers-alike-with-charts');
  await command('context Thanks for the quick turnaround on the invoice!');
  await shown(sources('recentHeader/clear'));
  const editor = detail('context', 'profileSection/vstack#0/editor');
  await clickShown(editor);
  await page.keyboard.type('I run a small bike shop and write friendly, short emails.');
  await settled();
  await gone(detail('context', 'profileSection/vstack#0/example'));
  assert.match(await settings(), /activity=true clipboard=true screen=true profile=I run a small bike shop and write friendly, short emails\. .*recent=3/);
  await shot('context', 'filled');
  await command('screen-access 1');
  await textIs(sources('screenRecording/text'), 'The screen can be read, nothing to grant'); // within one permission tick
  await clickShown(sources('recentHeader/clear'));
  await gone(sources('recentHeader'));
  assert.match(await settings(), /recent=0/);
  // Back as they were.
  await clickShown(`${sources('clipboard')} input`);
  await checked(sources('clipboard'), false);
  await clickShown(`${sources('screen')} input`);
  await gone(sources('screenRecording'));
  await clickShown(editor);
  await page.keyboard.down('Control');
  await page.keyboard.press('KeyA');
  await page.keyboard.up('Control');
  await page.keyboard.press('Backspace');
  await shown(detail('context', 'profileSection/vstack#0/example'));
  assert.match(await settings(), /clipboard=false screen=false profile= /);

  // Apps & General: the running applications; one switched off, one switched off and quit.
  await openPane('general');
  const perApp = (id) => detail('general', `perAppSection/vstack#0/${id}`);
  const general = (id) => detail('general', `generalSection/vstack#0/${id}`);
  await shown(perApp('com.apple.mail/enabled'));
  await shown(perApp('com.apple.Terminal/safety'));
  await shot('general', 'default');
  await page.click(`${perApp('com.apple.mail/enabled')} input`);
  await checked(perApp('com.apple.mail/enabled'), false);
  await page.click(`${perApp('com.figma.Desktop/enabled')} input`);
  await checked(perApp('com.figma.Desktop/enabled'), false);
  await settled();
  assert.match(await settings(), /disabled=com\.apple\.mail,com\.figma\.Desktop /);
  await command('quit-app com.figma.Desktop');
  await shown(perApp('notRunning:com.figma.Desktop/enable')); // within one refresh tick
  await page.select(`${general('updates')} select`, 'stable');
  await page.waitForFunction((s) => document.querySelector(s)?.value === 'stable', { timeout: TIMEOUT }, `${general('updates')} select`);
  // The page shows the pick at once; the program has it once it acknowledged the change.
  await settled();
  assert.match(await settings(), /channel=stable /);
  await shot('general', 'disabled');

  // The recorder: held modifiers show as they are pressed, then the key records the combination,
  // all written as Linux writes them.
  const recorder = general('shortcut/recorder/ShortcutRecorder');
  assert.equal(await page.$eval(recorder, (b) => b.textContent), 'Esc');
  await page.click(recorder);
  await textIs(recorder, 'Press keys…');
  // A key without a modifier is refused with the alert sound, and recording goes on.
  const beeps = await page.evaluate(() => window.__ui.beeps);
  await page.keyboard.press('KeyA');
  await textIs(recorder, 'Add a modifier…');
  await page.waitForFunction((n) => window.__ui.beeps === n + 1, { timeout: TIMEOUT }, beeps);
  await page.keyboard.down('Control');
  await page.keyboard.down('Shift');
  await textIs(recorder, 'Ctrl+Shift+…');
  await shot('general', 'recording');
  await page.keyboard.press('KeyK');
  await page.keyboard.up('Shift');
  await page.keyboard.up('Control');
  await textIs(recorder, 'Ctrl+Shift+K');
  await settled();
  assert.match(await settings(), /shortcut=40\/393216 /);
  await shot('general', 'recorded');

  // Back as they were.
  await command('shortcut 53 0');
  await textIs(recorder, 'Esc');
  await page.click(`${perApp('com.apple.mail/enabled')} input`);
  await checked(perApp('com.apple.mail/enabled'), true);
  await page.click(perApp('notRunning:com.figma.Desktop/enable'));
  await gone(perApp('notRunning:com.figma.Desktop'));
  await page.select(`${general('updates')} select`, 'beta');
  await settled();
  assert.match(await settings(), /disabled= launch=false channel=beta shortcut=53\/0 /);
}));

test("the Models pane shows the model's state, switches to a manual pick and shows the benchmark's states", () => withPage(async ({ page }) => {
  const win = '.win[data-view="ControlPanelView"]';
  const node = (id) => `${win} [data-n="hstack#0/detail/models/${id}"]`;
  const textOf = (id) => page.$eval(node(id), (n) => n.textContent);
  // A label's text follows its symbol.
  const waitForText = (id, text) => page.waitForFunction((s, t) => {
    const n = document.querySelector(s);
    return n && (n.querySelector('.lt') || n).textContent === t;
  }, { timeout: TIMEOUT }, node(id), text);
  const disabled = (id) => page.$eval(node(id), (n) => n.disabled || !!n.querySelector(':disabled'));
  const shoot = async (state) => {
    await assertDrawn(page);
    await (await page.$(win)).screenshot({ path: path.join(shots, `control-panel-models-${state}.png`) });
  };
  if (!(await page.$(win))) {
    await page.click('.status-item');
    await page.waitForSelector('#menu:not([hidden]) .mi', { timeout: TIMEOUT });
    await page.evaluate(() => [...document.querySelectorAll('#menu .mi')].find((r) => r.dataset.title === 'Open Veln…').click());
  }
  await page.waitForSelector(`${win} [data-n="hstack#0/sidebar/panes/vstack#0/models"]`, { timeout: TIMEOUT });
  await page.click(`${win} [data-n="hstack#0/sidebar/panes/vstack#0/models"]`);
  await page.waitForSelector(node('model/vstack#0/picker'), { timeout: TIMEOUT });
  // The tint and the blurred circles lie over the whole panel, not in a box of the largest circle.
  const background = await page.$eval(`${win} [data-n="background"]`, (b) => [b.getBoundingClientRect().width, b.getBoundingClientRect().height]);
  assert.deepEqual(background, [640, 640]);

  // The tiny model the harness runs is loaded by the coordinator: ready, and the memory picks.
  await waitForText('model/vstack#0/status/indicator', 'Ready');
  assert.ok(await disabled('model/vstack#0/picker'), 'the memory chooses');
  assert.match(await textOf('model/vstack#0/freeMemory'), /— about \d+ GB free now\.$/);
  assert.ok(!(await disabled('benchmark/vstack#0/runRow/run')));
  await shoot('ready');

  // A manual pick: the switch off enables the picker and drops the memory line; back on again.
  const auto = `${node('model/vstack#0/auto')} input`;
  await page.click(auto);
  await page.waitForFunction((s) => !document.querySelector(s).disabled, { timeout: TIMEOUT }, `${node('model/vstack#0/picker')} select`);
  assert.equal(await page.$(node('model/vstack#0/freeMemory')), null);
  await shoot('manual');
  await page.click(auto);
  await page.waitForSelector(node('model/vstack#0/freeMemory'), { timeout: TIMEOUT });

  // The states the model passes through, published as the coordinator publishes them.
  const states = [['idle', 'model idle', 'Not loaded'], ['downloading', 'model downloading 0.125', 'Downloading 13%'],
    ['loading', 'model loading', 'Loading…'], ['error', 'model error The model file could not be read.', 'Error: The model file could not be read.']];
  for (const [state, line, shown] of states) {
    await command(line);
    await waitForText('model/vstack#0/status/indicator', shown);
    assert.ok(await disabled('benchmark/vstack#0/runRow/run'), `no run while ${state}`);
    await shoot(state);
  }
  await command('model live');
  await waitForText('model/vstack#0/status/indicator', 'Ready');

  // A result, then a new run next to it (the engine's own twelve predictions take too long here).
  await command('benchmark result 640');
  await waitForText('benchmark/vstack#0/details/samples/value', '12');
  assert.equal(await textOf('benchmark/vstack#0/headline/median'), '640 ms');
  assert.equal(await textOf('benchmark/vstack#0/headline/rating'), 'Fast');
  await shoot('result');
  await command('benchmark running');
  await waitForText('benchmark/vstack#0/runRow/running', 'Running…');
  assert.ok(await disabled('benchmark/vstack#0/runRow/run'));
  await shoot('running');
  await command('benchmark done');
  await page.waitForSelector(`${node('benchmark/vstack#0/runRow/run')}:not([disabled])`, { timeout: TIMEOUT });
}));

// Opens the control panel (it is open at launch for an onboarded user) on the pane with that key.
async function openPane(page, key) {
  const win = '.win[data-view="ControlPanelView"]';
  if (!(await page.$(win))) {
    await page.click('.status-item');
    await page.waitForSelector('#menu:not([hidden]) .mi', { timeout: TIMEOUT });
    await page.evaluate(() => [...document.querySelectorAll('#menu .mi')].find((r) => r.dataset.title === 'Open Veln…').click());
    await page.waitForSelector(win, { timeout: TIMEOUT });
  }
  await page.click(`${win} [data-n="hstack#0/sidebar/panes/vstack#0/${key}"]`);
  await page.waitForSelector(`${win} [data-n="hstack#0/detail/${key}"]`, { timeout: TIMEOUT });
  return win;
}

// Nothing in the panel's detail column is drawn past its right edge or over another text.
async function assertTidy(page, win) {
  const faults = await page.$eval(win, (w) => {
    const detail = w.querySelector('[data-n="hstack#0/detail"]').getBoundingClientRect();
    const texts = [...w.querySelectorAll('[data-n^="hstack#0/detail/"]')]
      .filter((e) => e.childElementCount === 0 && e.textContent.trim() && e.getClientRects().length);
    const found = [];
    const boxes = texts.map((e) => ({ n: e.dataset.n, r: e.getBoundingClientRect() }));
    for (const b of boxes) if (b.r.right > detail.right + 0.5 || b.r.left < detail.left - 0.5) found.push(`${b.n} overflows`);
    for (let i = 0; i < boxes.length; i++) {
      for (let j = i + 1; j < boxes.length; j++) {
        const a = boxes[i].r;
        const b = boxes[j].r;
        const overlap = Math.min(a.right, b.right) - Math.max(a.left, b.left) > 1 && Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > 1;
        if (overlap) found.push(`${boxes[i].n} overlaps ${boxes[j].n}`);
      }
    }
    return found;
  });
  assert.deepEqual(faults, []);
}

test('the Beta & Feedback pane sends a report, gives back one that failed and deletes shared data', () => withPage(async ({ page }) => {
  const win = await openPane(page, 'beta');
  const node = (id) => `${win} [data-n="hstack#0/detail/beta/${id}"]`;
  const shot = async (state) => {
    await assertTidy(page, win);
    await (await page.$(win)).screenshot({ path: path.join(shots, `control-panel-beta-${state}.png`) });
  };
  const editor = node('feedbackCard/vstack#0/editor/editor#0');
  const send = node('feedbackCard/vstack#0/sendRow/send');
  await shot('empty');
  assert.equal(await page.$eval(send, (b) => b.disabled), true, 'Send waits for text');

  await page.click(`${node('feedbackCard/vstack#0/kind')} [data-v="feedback"]`);
  await page.waitForSelector(`${node('feedbackCard/vstack#0/kind')} [data-v="feedback"].on`, { timeout: TIMEOUT });
  await page.click(editor);
  await page.keyboard.type('The ghost sat a line too low in Mail.');
  await page.waitForFunction((s) => !document.querySelector(s).disabled, { timeout: TIMEOUT }, send);
  await shot('typed');

  // The harness's service address answers nothing: the report fails, and its text comes back.
  await page.click(send);
  await page.waitForFunction((s) => document.querySelector(s)?.textContent === "Couldn't reach the server. Try again in a moment.",
    { timeout: TIMEOUT }, node('feedbackCard/vstack#0/sendRow/status'));
  await page.waitForFunction((s) => document.querySelector(s).value === 'The ghost sat a line too low in Mail.', { timeout: TIMEOUT }, editor);

  await page.click(node('betaCard/vstack#0/deleteRow/delete'));
  await page.waitForFunction((s) => document.querySelector(s)?.textContent === "Couldn't reach the server, try again later.",
    { timeout: TIMEOUT }, node('betaCard/vstack#0/deleteRow/status'));
  await shot('failed');
}));

test('a notice shows as a banner that a click puts away; Check for Updates and Support Veln answer in windows', () => withPage(async ({ page }) => {
  // The model's own "Veln ready" may be showing too: this one is told apart by its words.
  const ours = () => [...document.querySelectorAll('#notices .notice')].find((n) => n.innerText.includes('A test notice'));
  await command('notify A test notice|It says what it is.');
  await page.waitForFunction(ours, { timeout: TIMEOUT });
  const banner = await page.evaluateHandle(ours);
  assert.equal(await banner.$eval('.notice-title', (e) => e.textContent), 'A test notice');
  assert.equal(await banner.$eval('.notice-body', (e) => e.textContent), 'It says what it is.');
  await page.screenshot({ path: path.join(shots, 'notice-banner.png') });
  await banner.click();
  await page.waitForFunction(() => ![...document.querySelectorAll('#notices .notice')].some((n) => n.innerText.includes('A test notice')),
    { timeout: TIMEOUT });

  await support.chooseMenuItem(page, 'Check for Updates…');
  const answer = '.win[data-view="UpdateCheck"]';
  await page.waitForSelector(answer, { timeout: TIMEOUT });
  const said = await page.$eval(answer, (w) => w.innerText);
  assert.match(said, /This is Veln \d+\.\d+\.\d+\./);
  assert.match(said, /does not update itself/);
  await (await page.$(answer)).screenshot({ path: path.join(shots, 'window-UpdateCheck.png') });
  await page.click(`${answer} [data-close]`);
  await page.waitForFunction((s) => !document.querySelector(s), { timeout: TIMEOUT }, answer);

  const win = await openPane(page, 'beta');
  await page.click(`${win} [data-n$="/support"]`);
  const supportWindow = '.win[data-view="WebView"]';
  await page.waitForSelector(supportWindow, { timeout: TIMEOUT });
  const shown = await page.$eval(supportWindow, (w) => w.innerText);
  assert.doesNotMatch(shown, /not built/);
  // The support page of the harness's service address, to open in the browser.
  assert.match(shown, /opens in your web browser/);
  assert.match(shown, /http:\/\/127\.0\.0\.1:1\/donate/);
  await page.click(`${supportWindow} [data-close]`);
}));

test('the Try it pane is served like any text field: a ghost at its caret, Tab inserts, the last suggestion shows', () => withPage(async ({ page }) => {
  await command('predict');
  const win = await openPane(page, 'tryIt');
  const node = (id) => `${win} [data-n="hstack#0/detail/tryIt/${id}"]`;
  const editor = node('tryItCard/tryItSection/editor/editor#0');
  const settled = async () => {
    const sent = await page.evaluate(() => window.__ui.seq);
    await page.waitForFunction((n) => window.__ui.ack >= n, { timeout: TIMEOUT }, sent);
  };
  const shot = async (state) => {
    await assertTidy(page, win);
    await (await page.$(win)).screenshot({ path: path.join(shots, `control-panel-tryIt-${state}.png`) });
  };
  await shot('empty');

  await page.click(editor);
  await page.waitForFunction(() => document.querySelector('#appname').textContent === 'Veln', { timeout: TIMEOUT });
  await page.keyboard.type('It was a');
  await settled();
  await page.waitForFunction((s) => document.querySelector(s).value === 'It was a', { timeout: TIMEOUT }, editor);
  await waitForGhost(page, ' great meeting next week!');
  // Drawn in grey right of the text, on its line, inside the editor.
  const [ghost, area] = await page.evaluate((s) => {
    const r = (e) => { const b = e.getBoundingClientRect(); return { left: b.left, top: b.top, bottom: b.bottom, right: b.right }; };
    return [r(document.querySelector('.overlay')), r(document.querySelector(s))];
  }, editor);
  assert.ok(ghost.left > area.left + 40 && ghost.top >= area.top && ghost.bottom <= area.top + 30, JSON.stringify({ ghost, area }));
  await shot('ghost');

  await page.keyboard.press('Tab');
  await settled();
  await page.waitForFunction((s) => document.querySelector(s).value === 'It was a great ', { timeout: TIMEOUT }, editor);
  assert.equal(await page.evaluate((s) => document.activeElement === document.querySelector(s), editor), true, 'Tab left the editor');
  await page.waitForFunction((s) => document.querySelector(s)?.textContent.startsWith('Last suggestion: '),
    { timeout: TIMEOUT }, node('tryItCard/tryItSection/lastSuggestion'));
  await waitForGhost(page, 'meeting next week!');
  await page.keyboard.press('Escape');
  await settled();
  await page.waitForFunction(() => window.__ui.ghost === '', { timeout: TIMEOUT });
  await shot('accepted');
}));

test('a page refused while every stream slot is taken connects once a slot is free', async () => {
  const first = await support.openPage(browser, url);
  const second = await support.openPage(browser, url);
  const context = await browser.createBrowserContext();
  try {
    const third = await context.newPage();
    await third.goto(url, { waitUntil: 'domcontentloaded' });
    await third.waitForFunction(() => !document.querySelector('#offline').hidden, { timeout: TIMEOUT });
    await first.context.close();
    await third.waitForFunction(() => window.__ui && window.__ui.ready, { timeout: TIMEOUT });
    await third.waitForFunction(() => document.querySelector('#offline').hidden, { timeout: TIMEOUT });
  } finally {
    await context.close();
    await second.context.close();
  }
});

test('a reloaded page gets the whole desktop again and its events still apply', () => withPage(async ({ page }) => {
  await page.reload({ waitUntil: 'domcontentloaded' });
  await page.waitForFunction(() => window.__ui && window.__ui.ready, { timeout: TIMEOUT });
  await page.click('#editor textarea');
  await page.keyboard.type('again');
  await page.waitForFunction(() => document.querySelector('#editor textarea').value.endsWith('again'), { timeout: TIMEOUT });
}));
