// Key-to-screen latency of the desktop in a browser, measured in the page: for each of 200 keys
// typed into the stand-in editor, the time from the keydown to the frame that shows the typed
// character (echo) and to the frame that shows a new ghost (only when the running build paints
// one: without TARNO_GGUF only the instant layer predicts), both when the page has the change in
// its document and when the next frame begins. Prints p50 and p99 of each. Not a test: run it by
// hand on a quiet machine.
//   node tests/browser/latency.cjs build/default/tests/veln_browser_harness
'use strict';
const os = require('node:os');
const path = require('node:path');
const fs = require('node:fs');
const { spawn } = require('node:child_process');
const readline = require('node:readline');

const modules = process.env.VELN_NODE_MODULES || path.join(os.homedir(), '.cache/veln/node/node_modules');
const puppeteer = require(path.join(modules, 'puppeteer-core'));
const harnessPath = process.argv[2];
const KEYS = 200;
const text = 'the quick brown fox jumps over the lazy dog and then ';

function percentile(values, p) {
  if (values.length === 0) return NaN;
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}

(async () => {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'veln-latency-'));
  fs.mkdirSync(path.join(home, 'config/Tarno'), { recursive: true });
  fs.writeFileSync(path.join(home, 'config/Tarno/defaults.json'), JSON.stringify({ onboarded: true }));
  const harness = spawn(harnessPath, [], { env: { ...process.env, HOME: home, XDG_CONFIG_HOME: path.join(home, 'config'),
    XDG_DATA_HOME: path.join(home, 'data'), XDG_STATE_HOME: path.join(home, 'state') }, stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = readline.createInterface({ input: harness.stdout });
  const url = await new Promise((resolve) => lines.on('line', (l) => { if (l.startsWith('url ')) resolve(l.slice(4)); }));
  const browser = await puppeteer.launch({ executablePath: '/usr/bin/chromium', headless: true,
    userDataDir: fs.mkdtempSync(path.join(home, 'chromium-')),
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'] });
  const page = await browser.newPage();
  await page.setViewport({ width: 1440, height: 900 });
  await page.goto(url);
  await page.waitForFunction(() => window.__ui && window.__ui.ready);
  await page.click('#editor textarea');
  for (let i = 0; i < KEYS; ++i) {
    const before = await page.evaluate(() => [window.__ui.echo.length, window.__ui.lat.length]);
    await page.keyboard.type(text[i % text.length]);
    await page.waitForFunction((n) => window.__ui.echo.length > n, { timeout: 5000 }, before[0]);
    // Not every key brings a new ghost; one that does shows it well within this.
    await page.waitForFunction((n) => window.__ui.lat.length > n, { timeout: 150 }, before[1]).catch(() => {});
  }
  const { echo, lat } = await page.evaluate(() => ({ echo: window.__ui.echo, lat: window.__ui.lat }));
  const report = (name, values) => console.log(`${name}: n=${values.length} p50=${percentile(values, 50).toFixed(2)} ms p99=${percentile(values, 99).toFixed(2)} ms`);
  // In the document: the page applied the change; next frame: the frame that shows it began.
  report('key_to_echo_in_document', echo.map((e) => e.dom));
  report('key_to_echo_next_frame', echo.map((e) => e.ms));
  if (lat.length) {
    report('key_to_ghost_in_document', lat.map((e) => e.dom));
    report('key_to_ghost_next_frame', lat.map((e) => e.ms));
  }
  else console.log('key_to_ghost: no ghost was painted (no predictions in this build)');
  await browser.close();
  harness.stdin.end('quit\n');
  fs.rmSync(home, { recursive: true, force: true });
})();
