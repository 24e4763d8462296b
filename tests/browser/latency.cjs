// Key-to-screen latency of the desktop in a browser, measured in the page: for each of 200 keys
// typed into the stand-in editor, the time from the keydown to the frame that shows the typed
// character (echo) and to the frame that shows a new ghost (only when the running build paints
// one: without TARNO_GGUF only the instant layer predicts), both when the page has the change in
// its document and when the next frame begins. Then the same keys once more from a plain HTTP
// client, timed to the message on the event stream, which is the program's share without the
// browser's. Prints p50 and p99 of each. Not a test: run it by hand on a quiet machine.
//   node tests/browser/latency.cjs build/default/tests/veln_browser_harness
'use strict';
const os = require('node:os');
const path = require('node:path');
const fs = require('node:fs');
const { spawn } = require('node:child_process');
const http = require('node:http');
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

// Posts each key as the page does and times the stream's message that shows it (echo) and the
// next one that shows a ghost, waiting for the echo and a short while for a ghost between keys.
async function programShare(address, report) {
  const url = new URL(address);
  const headers = { Host: url.host, Cookie: 'veln_session=' + url.searchParams.get('token') };
  const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });
  let shown = null; // the editor's text on the stream
  let key = null; // {at, echo, ghost} of the latest key
  let notify = () => {};
  const stream = http.get({ host: '127.0.0.1', port: url.port, path: '/events', headers }, (res) => {
    let buffer = '';
    res.on('data', (chunk) => {
      buffer += chunk;
      for (let end; (end = buffer.indexOf('\n\n')) >= 0; buffer = buffer.slice(end + 2)) {
        const line = buffer.slice(0, end);
        if (!line.startsWith('data: ')) continue;
        const desk = JSON.parse(line.slice(6)).desk;
        if (!desk) continue;
        const changed = shown !== null && desk.editor.text !== shown;
        shown = desk.editor.text;
        if (key && changed && !key.echo) key.echo = performance.now() - key.at;
        if (key && key.echo && !key.ghost && desk.overlays.some((o) => o.text)) key.ghost = performance.now() - key.at;
        notify();
      }
    });
  });
  // Resolves once `test` holds (checked at each message) or after `ms`.
  const settle = (test, ms) => new Promise((resolve) => {
    const timer = setTimeout(resolve, ms);
    notify = () => { if (test()) { clearTimeout(timer); resolve(); } };
    notify();
  });
  const post = (evs) => new Promise((resolve, reject) => {
    const body = JSON.stringify({ session: 'latency', evs });
    const req = http.request({ host: '127.0.0.1', port: url.port, method: 'POST', path: '/ev', agent,
      headers: { ...headers, Origin: url.origin, 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(body) } },
    (res) => { res.resume(); res.on('end', resolve); });
    req.on('error', reject);
    req.end(body);
  });
  await settle(() => shown !== null, 5000); // the whole desktop, first on every stream
  const echo = [];
  const ghost = [];
  for (let i = 0; i < KEYS; ++i) {
    const ch = text[i % text.length];
    key = { at: performance.now() };
    const current = key;
    await post([{ seq: i + 1, k: 'key', code: ch === ' ' ? 'Space' : 'Key' + ch.toUpperCase(), key: ch, text: ch, mods: '' }]);
    await settle(() => current.echo > 0, 5000);
    await settle(() => current.ghost > 0, 150);
    if (current.echo) echo.push(current.echo);
    if (current.ghost) ghost.push(current.ghost);
  }
  stream.destroy();
  agent.destroy();
  report('program_key_to_echo_on_stream', echo);
  if (ghost.length) report('program_key_to_ghost_on_stream', ghost);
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
  await programShare(url, report);
  harness.stdin.end('quit\n');
  fs.rmSync(home, { recursive: true, force: true });
})();
