// What the browser tests share: puppeteer-core from the cache scripts/bootstrap fills, a home
// folder of their own for the program under test, and one headless Chromium set up so that
// screenshots come out the same on every run.
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const modules = process.env.VELN_NODE_MODULES || path.join(os.homedir(), '.cache/veln/node/node_modules');
if (!fs.existsSync(path.join(modules, 'puppeteer-core'))) {
  throw new Error(`puppeteer-core is not installed in ${modules}: run scripts/bootstrap`);
}
const puppeteer = require(path.join(modules, 'puppeteer-core'));

// One wait for the page or the program; generous because a full parallel test run can starve both.
const TIMEOUT = 30000;
const shots = process.env.VELN_SCREENSHOTS || path.join(os.tmpdir(), 'veln-screenshots');

// A new home folder and the environment that points the program's stores into it.
function freshHome(prefix) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  // The page drives the simulated desktop, also when the tests run inside a real X11 session.
  const env = { ...process.env, HOME: home, XDG_CONFIG_HOME: path.join(home, 'config'),
    XDG_DATA_HOME: path.join(home, 'data'), XDG_STATE_HOME: path.join(home, 'state'), VELN_DESKTOP: 'simulated',
    // The running copy's lock and socket: a copy of the program outside the test never answers.
    XDG_RUNTIME_DIR: path.join(home, 'runtime') };
  fs.mkdirSync(env.XDG_RUNTIME_DIR, { mode: 0o700 });
  return { home, env };
}

function launchBrowser(home) {
  return puppeteer.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    userDataDir: fs.mkdtempSync(path.join(home, 'chromium-')),
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--font-render-hinting=none', '--force-device-scale-factor=1',
      '--disable-features=Translate'],
  });
}

// A page of a fresh browser context on `url`, once the program's first snapshot is drawn. `errors`
// collects everything the page logs as an error (a refused resource, a policy violation, an
// exception); a test fails on any of them with assertNoErrors.
async function openPage(browser, url) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport({ width: 1440, height: 900, deviceScaleFactor: 1 });
  const errors = [];
  page.on('console', (m) => {
    if (m.type() === 'error' || /Content Security Policy/.test(m.text())) {
      const where = m.location() && m.location().url ? ` (${m.location().url})` : '';
      errors.push(m.text() + where);
    }
  });
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(url, { waitUntil: 'domcontentloaded' });
  await page.waitForFunction(() => window.__ui && window.__ui.ready, { timeout: TIMEOUT });
  return { context, page, errors, violations: errors };
}

function assertNoErrors(assert, errors) {
  assert.deepEqual(errors, [], 'the page logged errors');
}

// Fails when the menu bar is blank, no window is drawn, or a window other than the editor shows
// nothing.
async function assertDrawn(assert, page) {
  const drawn = await page.evaluate(() => ({
    menubar: document.querySelector('#menubar').innerText.trim().length,
    windows: [...document.querySelectorAll('.win')].map((w) => ({
      id: w.id,
      width: w.getBoundingClientRect().width,
      text: (w.querySelector('.content, textarea') ? w.innerText.trim().length + w.querySelectorAll('.content *').length : 0),
      editor: w.id === 'editor',
    })),
  }));
  assert.ok(drawn.menubar > 0, 'the menu bar is blank');
  assert.ok(drawn.windows.length > 0, 'no window is drawn');
  for (const w of drawn.windows) {
    assert.ok(w.width > 0, `window ${w.id} has no size`);
    if (!w.editor) assert.ok(w.text > 0, `window ${w.id} has no content`);
  }
}

// Opens the status menu and chooses About; answers the About window's element.
async function openAbout(page) {
  await page.click('.status-item');
  await page.waitForSelector('#menu:not([hidden]) .mi', { timeout: TIMEOUT });
  const titles = await page.$$eval('#menu .mi', (rows) => rows.map((r) => r.dataset.title));
  if (!titles.includes('About Veln')) throw new Error(`no About item in the status menu: ${titles.join(', ')}`);
  await page.evaluate(() => [...document.querySelectorAll('#menu .mi')].find((r) => r.dataset.title === 'About Veln').click());
  return page.waitForSelector('.win[data-view="AboutPanel"] .about', { timeout: TIMEOUT });
}

// Chooses a status-menu item by its title.
async function chooseMenuItem(page, title) {
  await page.click('.status-item');
  await page.waitForSelector('#menu:not([hidden]) .mi', { timeout: TIMEOUT });
  const titles = await page.$$eval('#menu .mi', (rows) => rows.map((r) => r.dataset.title));
  if (!titles.includes(title)) throw new Error(`no ${title} item in the status menu: ${titles.join(', ')}`);
  await page.evaluate((t) => [...document.querySelectorAll('#menu .mi')].find((r) => r.dataset.title === t).click(), title);
}

module.exports = { puppeteer, TIMEOUT, shots, freshHome, launchBrowser, openPage, assertNoErrors, assertDrawn, openAbout,
  chooseMenuItem };
