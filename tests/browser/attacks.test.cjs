// veln itself while other local processes misbehave towards its loopback server: idle
// connections, request heads sent a byte at a time, event streams without the session, a body in
// chunks that never ends. The page's requests are answered within 100 ms during each, the page in
// the browser goes on working, and SIGTERM during all of them at once ends the program within 2 s
// with its settings saved. Every loop is bounded; every wait is for something the program shows.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const path = require('node:path');
const readline = require('node:readline');
const support = require('./support.cjs');

const { TIMEOUT } = support;
const binary = process.env.VELN_BINARY;
const ANSWER_BOUND_MS = 100;

// One request on a new connection; its status and how long the answer took.
function ask(port, text) {
  return new Promise((resolve, reject) => {
    const begun = process.hrtime.bigint();
    const socket = net.connect(port, '127.0.0.1');
    socket.setNoDelay(true);
    let data = Buffer.alloc(0);
    const timer = setTimeout(() => { socket.destroy(); reject(new Error(`no answer to ${text.split('\r\n')[0]}`)); }, 5000);
    socket.on('data', (chunk) => {
      data = Buffer.concat([data, chunk]);
      const head = data.indexOf('\r\n\r\n');
      if (head < 0) return;
      const headText = data.subarray(0, head).toString();
      const length = Number((/\r\ncontent-length: *(\d+)/i.exec(headText) || [0, 0])[1]);
      if (data.length < head + 4 + length) return;
      clearTimeout(timer);
      socket.destroy();
      resolve({ status: Number(headText.slice(9, 12)), head: headText, ms: Number(process.hrtime.bigint() - begun) / 1e6 });
    });
    socket.on('error', (e) => { clearTimeout(timer); reject(e); });
    socket.write(text);
  });
}

// Connections that stay open until closed; errors (the server closing them) are expected.
function open(port, count, first) {
  const sockets = [];
  for (let i = 0; i < count; ++i) {
    const s = net.connect(port, '127.0.0.1');
    s.on('error', () => {});
    if (first) s.write(first);
    sockets.push(s);
  }
  return sockets;
}

function chunk(size) {
  return `${size.toString(16)}\r\n${' '.repeat(size)}\r\n`;
}

test('the page is answered at once during each attack, and SIGTERM during them ends veln within 2 s', async (t) => {
  assert.ok(binary, 'VELN_BINARY names the program');
  const { home, env } = support.freshHome('veln-attacks-');
  const veln = spawn(binary, [], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  const ended = new Promise((resolve) => veln.once('exit', (code, signal) => resolve({ code, signal })));
  let stderr = '';
  veln.stderr.on('data', (d) => { stderr += d; });
  let browser;
  const sockets = [];
  try {
    const url = await new Promise((resolve, reject) => {
      readline.createInterface({ input: veln.stdout }).on('line', (line) => {
        if (line.startsWith('Veln is running at ')) resolve(line.slice('Veln is running at '.length));
      });
      ended.then(({ code, signal }) => reject(new Error(`veln ended (${code ?? signal}) before printing its address:\n${stderr}`)));
    });
    const { port, search } = new URL(url);
    const host = `127.0.0.1:${port}`;
    const traded = await ask(port, `GET /${search} HTTP/1.1\r\nHost: ${host}\r\n\r\n`);
    assert.equal(traded.status, 303);
    const cookie = /\r\nset-cookie: *([^;\r]+)/i.exec(traded.head)[1];
    const page = (method, where) => `${method} ${where} HTTP/1.1\r\nHost: ${host}\r\nCookie: ${cookie}\r\n`;
    const post = (framing) => `${page('POST', '/ev')}Origin: http://${host}\r\nContent-Type: application/json\r\n${framing}\r\n`;

    browser = await support.launchBrowser(home);
    const { page: tab } = await support.openPage(browser, url);
    await tab.click('#editor textarea');

    const attacks = [
      { name: 'idle connections', count: 20, first: '', step: '' },
      { name: 'a head sent a byte at a time', count: 20, first: `GET /page.js HTTP/1.1\r\nHost: ${host}\r\nX-Slow: `, step: 'a' },
      { name: 'event streams without the session', count: 50, first: `GET /events HTTP/1.1\r\nHost: ${host}\r\n\r\n`, step: '' },
      { name: 'a body in chunks that never ends', count: 4, first: post('Transfer-Encoding: chunked\r\n') + chunk(60000), step: chunk(1000) },
    ];
    const taken = {};
    for (const attack of attacks) {
      const attackers = open(Number(port), attack.count, attack.first);
      sockets.push(...attackers);
      const times = [];
      for (let round = 0; round < 5; ++round) {
        if (attack.step) for (const s of attackers) if (!s.destroyed) s.write(attack.step);
        const script = await ask(port, `${page('GET', '/page.js')}\r\n`);
        assert.equal(script.status, 200, attack.name);
        const body = '{"evs":[]}';
        const posted = await ask(port, post(`Content-Length: ${body.length}\r\n`) + body);
        assert.equal(posted.status, 204, attack.name);
        times.push(script.ms, posted.ms);
        // The page itself: a key goes out on its post and comes back on its stream.
        await tab.keyboard.type('a');
        const sent = await tab.evaluate(() => window.__ui.seq);
        await tab.waitForFunction((n) => window.__ui.ack >= n, { timeout: TIMEOUT }, sent);
      }
      // The median: a starved server is slow on every request, while a busy machine may hold
      // any one process for a moment.
      times.sort((a, b) => a - b);
      const median = times[times.length >> 1];
      taken[attack.name] = { median: +median.toFixed(2), slowest: +times[times.length - 1].toFixed(2) };
      assert.ok(median < ANSWER_BOUND_MS, `${attack.name}: the page waited ${median.toFixed(1)} ms (median)`);
    }

    // All of them at once, fresh, with the slow heads still sending.
    for (const attack of attacks) sockets.push(...open(Number(port), attack.count, attack.first));
    for (const s of sockets) if (!s.destroyed) s.write('a');
    const stopped = Date.now();
    veln.kill('SIGTERM');
    const outcome = await Promise.race([ended, new Promise((resolve) => setTimeout(() => resolve('still running'), 2000))]);
    assert.deepEqual(outcome, { code: 0, signal: null }, `2 s after SIGTERM: ${JSON.stringify(outcome)}\n${stderr}`);
    const exitMs = Date.now() - stopped;
    assert.ok(exitMs < 2000);
    assert.ok(fs.existsSync(path.join(home, 'config/Tarno/defaults.json')), 'the settings were saved');
    await tab.waitForFunction(() => !document.querySelector('#offline').hidden, { timeout: TIMEOUT });
    t.diagnostic(`answer times (ms): ${JSON.stringify(taken)}; exit after SIGTERM: ${exitMs} ms`);
  } finally {
    for (const s of sockets) s.destroy();
    if (browser) await browser.close();
    if (veln.exitCode === null && veln.signalCode === null) {
      veln.kill('SIGKILL');
      await ended;
    }
    fs.rmSync(home, { recursive: true, force: true });
  }
});
