// veln itself, as scripts/run starts it on a machine where it never ran: it prints one line with
// the address, the page at that address shows the menu bar and the editor, About opens from the
// status menu, and Ctrl-C ends it through the ordinary quit path, which closes the page's stream
// and saves the settings. No sleeps: every wait is for a condition the page or the process shows.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const readline = require('node:readline');
const support = require('./support.cjs');

const { TIMEOUT, shots } = support;
const binary = process.env.VELN_BINARY;

test('a first launch prints its address, shows the desktop, opens About and ends cleanly on Ctrl-C', async () => {
  assert.ok(binary, 'VELN_BINARY names the program');
  fs.mkdirSync(shots, { recursive: true });
  const { home, env } = support.freshHome('veln-launch-');
  const veln = spawn(binary, [], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  const ended = new Promise((resolve) => veln.once('exit', (code, signal) => resolve({ code, signal })));
  let stderr = '';
  veln.stderr.on('data', (d) => { stderr += d; });
  let browser;
  try {
    const out = [];
    const url = await new Promise((resolve, reject) => {
      readline.createInterface({ input: veln.stdout }).on('line', (line) => {
        out.push(line);
        if (line.startsWith('Veln is running at ')) resolve(line.slice('Veln is running at '.length));
      });
      ended.then(({ code, signal }) => reject(new Error(`veln ended (${code ?? signal}) before printing its address:\n${stderr}`)));
    });
    assert.match(url, /^http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]{32,}$/);
    assert.deepEqual(out, [url].map((u) => `Veln is running at ${u}`), 'one line, the address');

    browser = await support.launchBrowser(home);
    const { page, errors } = await support.openPage(browser, url);
    await support.assertDrawn(assert, page);
    assert.ok(await page.$('#editor textarea'), 'the stand-in editor is shown');
    assert.ok(await page.$('.status-item'), 'the status item is in the menu bar');
    await page.screenshot({ path: path.join(shots, 'first-launch.png') });
    const about = await support.openAbout(page);
    assert.match(await about.evaluate((a) => a.innerText), /Version/);

    support.assertNoErrors(assert, errors);
    veln.kill('SIGINT');
    assert.deepEqual(await ended, { code: 0, signal: null }, stderr);
    await page.waitForFunction(() => !document.querySelector('#offline').hidden, { timeout: TIMEOUT });
    assert.ok(fs.existsSync(path.join(home, 'config/Tarno/defaults.json')), 'the settings were saved');
    // Its socket goes with it; the lock file stays, unlocked, for the next launch.
    assert.deepEqual(fs.readdirSync(path.join(env.XDG_RUNTIME_DIR, 'Veln')), ['veln.lock']);
  } finally {
    if (browser) await browser.close();
    if (veln.exitCode === null && veln.signalCode === null) {
      veln.kill('SIGKILL');
      await ended;
    }
    fs.rmSync(home, { recursive: true, force: true });
  }
});

test('after an update an onboarded user sees the release notes once, and Start typing closes them for good', async () => {
  assert.ok(binary, 'VELN_BINARY names the program');
  fs.mkdirSync(shots, { recursive: true });
  const { home, env } = support.freshHome('veln-notes-');
  const defaultsFile = path.join(home, 'config/Tarno/defaults.json');
  fs.mkdirSync(path.dirname(defaultsFile), { recursive: true });
  // Onboarded under an earlier version.
  fs.writeFileSync(defaultsFile, JSON.stringify({ onboarded: true, lastSeenReleaseNotesVersion: '0.0.9' }));
  const veln = spawn(binary, [], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  const ended = new Promise((resolve) => veln.once('exit', (code, signal) => resolve({ code, signal })));
  let stderr = '';
  veln.stderr.on('data', (d) => { stderr += d; });
  let browser;
  try {
    const url = await new Promise((resolve, reject) => {
      readline.createInterface({ input: veln.stdout }).on('line', (line) => {
        if (line.startsWith('Veln is running at ')) resolve(line.slice('Veln is running at '.length));
      });
      ended.then(({ code, signal }) => reject(new Error(`veln ended (${code ?? signal}) before printing its address:\n${stderr}`)));
    });
    browser = await support.launchBrowser(home);
    const { page, errors } = await support.openPage(browser, url);
    const win = '.win[data-view="WhatsNewView"]';
    await page.waitForSelector(win, { timeout: TIMEOUT });
    const text = await page.$eval(win, (w) => w.innerText);
    assert.match(text, /What's new in Veln \d+\.\d+\.\d+/);
    assert.match(text, /Start typing/);
    await support.assertDrawn(assert, page);
    await (await page.$(win)).screenshot({ path: path.join(shots, 'window-WhatsNewView.png') });
    await page.click(`${win} [data-n$="startTyping"]`);
    await page.waitForFunction((s) => !document.querySelector(s), { timeout: TIMEOUT }, win);

    support.assertNoErrors(assert, errors);
    veln.kill('SIGINT');
    assert.deepEqual(await ended, { code: 0, signal: null }, stderr);
    const saved = JSON.parse(fs.readFileSync(defaultsFile, 'utf8'));
    assert.match(saved.lastSeenReleaseNotesVersion, /^\d+\.\d+\.\d+$/, 'the running version counts as seen');
  } finally {
    if (browser) await browser.close();
    if (veln.exitCode === null && veln.signalCode === null) {
      veln.kill('SIGKILL');
      await ended;
    }
    fs.rmSync(home, { recursive: true, force: true });
  }
});

// Every piece of text and every control inside the window lies within it and shows all it holds.
async function layoutFaults(page, win) {
  const faults = await page.$eval(win, (w) => {
    const box = w.getBoundingClientRect();
    const out = [];
    for (const el of w.querySelectorAll('.content *')) {
      const r = el.getBoundingClientRect();
      if (r.width === 0 && r.height === 0) continue;
      const name = el.dataset.n || el.className;
      if (r.left < box.left - 0.5 || r.right > box.right + 0.5 || r.top < box.top - 0.5 || r.bottom > box.bottom + 0.5) {
        out.push(`${name} lies outside the window`);
      }
      const own = [...el.childNodes].some((c) => c.nodeType === Node.TEXT_NODE && c.textContent.trim());
      if (own && (el.scrollWidth > el.clientWidth + 1 || el.scrollHeight > el.clientHeight + 1)) {
        out.push(`${name} cuts its text off (${el.scrollWidth}x${el.scrollHeight} in ${el.clientWidth}x${el.clientHeight})`);
      }
    }
    return out;
  });
  return faults;
}

test('a first launch walks onboarding to the end, and the control panel follows', async () => {
  assert.ok(binary, 'VELN_BINARY names the program');
  fs.mkdirSync(shots, { recursive: true });
  const { home, env } = support.freshHome('veln-onboarding-');
  const defaultsFile = path.join(home, 'config/Tarno/defaults.json');
  const veln = spawn(binary, [], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  const ended = new Promise((resolve) => veln.once('exit', (code, signal) => resolve({ code, signal })));
  let stderr = '';
  veln.stderr.on('data', (d) => { stderr += d; });
  let browser;
  try {
    const url = await new Promise((resolve, reject) => {
      readline.createInterface({ input: veln.stdout }).on('line', (line) => {
        if (line.startsWith('Veln is running at ')) resolve(line.slice('Veln is running at '.length));
      });
      ended.then(({ code, signal }) => reject(new Error(`veln ended (${code ?? signal}) before printing its address:\n${stderr}`)));
    });
    browser = await support.launchBrowser(home);
    const { page, errors } = await support.openPage(browser, url);
    const win = '.win[data-view="OnboardingView"]';
    await page.waitForSelector(win, { timeout: TIMEOUT });
    assert.equal(await page.$('.win[data-view="ControlPanelView"]'), null, 'onboarding comes first');
    await support.assertDrawn(assert, page);

    // This is Linux: nothing is granted by name.
    const titles = ['Welcome to Veln', 'Text and keys', 'How to use it', 'Context makes it sharper', "You're set"];
    for (let step = 0; step < titles.length; ++step) {
      await page.waitForFunction((s, t) => document.querySelector(s).innerText.includes(t), { timeout: TIMEOUT }, win, titles[step]);
      const size = await page.$eval(`${win} .content`, (c) => [c.getBoundingClientRect().width, c.getBoundingClientRect().height]);
      assert.deepEqual(size, [460, 540], 'the walk-through keeps its size');
      await (await page.$(win)).screenshot({ path: path.join(shots, `onboarding-step-${step}.png`) });
      assert.deepEqual(await layoutFaults(page, win), [], `step ${step} fits`);
      if (step === 3) {
        // The optional screen context, switched on here, shows its line: nothing to grant here.
        await page.click(`${win} [data-n="step/screenContext"] input`);
        await page.waitForFunction((s) => document.querySelector(s).innerText.includes('The screen can be read, nothing to grant'),
          { timeout: TIMEOUT }, win);
        assert.deepEqual(await layoutFaults(page, win), [], 'the context step fits with its line');
        await (await page.$(win)).screenshot({ path: path.join(shots, 'onboarding-step-3-screen.png') });
      }
      if (step === titles.length - 1) {
        // No service address is set: the sharing switch says nothing would leave and takes no clicks.
        assert.match(await page.$eval(win, (w) => w.innerText), /No sharing service is set up on this computer/);
        assert.equal(await page.$eval(`${win} [data-n="step/telemetry"] input`, (i) => i.disabled), true,
          'the sharing switch is inert');
        break;
      }
      // Return moves on as the button does.
      if (step % 2 === 0) await page.keyboard.press('Enter');
      else await page.click(`${win} [data-n="footer/primary"]`);
    }
    assert.match(await page.$eval(`${win} [data-n="footer/primary"]`, (b) => b.innerText), /Start typing/);
    await page.keyboard.press('Enter');
    await page.waitForFunction((s) => !document.querySelector(s), { timeout: TIMEOUT }, win);
    await page.waitForSelector('.win[data-view="ControlPanelView"]', { timeout: TIMEOUT });

    support.assertNoErrors(assert, errors);
    veln.kill('SIGINT');
    assert.deepEqual(await ended, { code: 0, signal: null }, stderr);
    const saved = JSON.parse(fs.readFileSync(defaultsFile, 'utf8'));
    assert.equal(saved.onboarded, true);
    assert.equal(saved.askedTelemetry, true);
    assert.equal(saved.useScreenContext, true);
    assert.notEqual(saved.shareTelemetry, true, 'the switch was left off');
  } finally {
    if (browser) await browser.close();
    if (veln.exitCode === null && veln.signalCode === null) {
      veln.kill('SIGKILL');
      await ended;
    }
    fs.rmSync(home, { recursive: true, force: true });
  }
});

// Starts veln with `env` (and `args`) and answers the process, its exit and the address it prints
// (or the exit, when it ends first).
function start(env, args = []) {
  const proc = spawn(binary, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
  const ended = new Promise((resolve) => proc.once('exit', (code, signal) => resolve({ code, signal })));
  const out = { stdout: [], stderr: '' };
  proc.stderr.on('data', (d) => { out.stderr += d; });
  const address = new Promise((resolve) => {
    readline.createInterface({ input: proc.stdout }).on('line', (line) => {
      out.stdout.push(line);
      if (line.startsWith('Veln is running at ')) resolve(line.slice('Veln is running at '.length));
    });
    ended.then(() => resolve(null));
  });
  return { proc, ended, out, address };
}

// Resolves once the standard error of a started veln holds `text` `count` times; fails when it
// ends first or has not said it within the time-out.
function stderrHolds(started, text, count = 1) {
  const holds = () => started.out.stderr.split(text).length - 1 >= count;
  return new Promise((resolve, reject) => {
    if (holds()) return resolve();
    const fail = (why) => reject(new Error(`veln ${why} without saying "${text}":\n${started.out.stderr}`));
    const timer = setTimeout(() => fail('went on'), TIMEOUT);
    const look = () => {
      if (!holds()) return;
      started.proc.stderr.off('data', look);
      clearTimeout(timer);
      resolve();
    };
    started.proc.stderr.on('data', look);
    started.ended.then(() => {
      clearTimeout(timer);
      if (holds()) resolve();
      else fail('ended');
    });
  });
}

// The addresses the stand-in browser was given, once there are `count` of them.
async function openedAddresses(file, count) {
  const deadline = Date.now() + TIMEOUT;
  for (;;) {
    const lines = fs.existsSync(file) ? fs.readFileSync(file, 'utf8').split('\n').filter(Boolean) : [];
    if (lines.length >= count) return lines;
    if (Date.now() > deadline) throw new Error(`the browser was given ${lines.length} addresses, not ${count}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// A home for veln where the real xdg-open, on a desktop it knows nothing of, hands addresses to
// BROWSER: a stand-in that notes them in `opened`. A display is named for it; the simulated
// desktop never opens one. The log, on standard error, tells what the program decided.
function homeWithABrowser(prefix) {
  const { home, env } = support.freshHome(prefix);
  const opened = path.join(home, 'opened');
  const browserStandIn = path.join(home, 'browser');
  fs.writeFileSync(browserStandIn, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`, { mode: 0o755 });
  const nothing = fs.mkdtempSync(path.join(home, 'no-applications-'));
  Object.assign(env, { DISPLAY: ':99', XDG_CURRENT_DESKTOP: 'X-Generic', XDG_DATA_DIRS: nothing, XDG_CONFIG_DIRS: nothing,
    BROWSER: browserStandIn, TARNO_DEBUG_TAP: '1' });
  delete env.WAYLAND_DISPLAY;
  return { home, env, opened };
}

test('a second launch asks the running copy to reopen and leaves, opening its page from the application menu only while none is connected; a killed copy blocks no later launch', async () => {
  assert.ok(binary, 'VELN_BINARY names the program');
  const { home, env, opened } = homeWithABrowser('veln-twice-');
  const handed = 'Page: handed to the browser';
  // Onboarded, so that the first copy's own launch opens the control panel; it is closed below
  // to see the reopen bring it back.
  const defaultsFile = path.join(home, 'config/Tarno/defaults.json');
  fs.mkdirSync(path.dirname(defaultsFile), { recursive: true });
  fs.writeFileSync(defaultsFile, JSON.stringify({ onboarded: true, lastSeenReleaseNotesVersion: '999.0.0' }));
  // From a terminal: the address is printed and nothing opens.
  const first = start(env);
  let browser;
  const later = [];
  try {
    const url = await first.address;
    assert.ok(url, `the first copy printed no address:\n${first.out.stderr}`);

    // The application menu's entry while it runs and no page is connected: the running copy
    // opens its page.
    const fromMenu = start(env, ['--show']);
    later.push(fromMenu);
    assert.equal(await fromMenu.address, url);
    assert.deepEqual(await fromMenu.ended, { code: 0, signal: null }, fromMenu.out.stderr);
    await stderrHolds(first, handed);
    assert.deepEqual(await openedAddresses(opened, 1), [url], 'the terminal start opened nothing, the menu once');

    browser = await support.launchBrowser(home);
    const { page, errors } = await support.openPage(browser, url);
    const panel = '.win[data-view="ControlPanelView"]';
    await page.waitForSelector(panel, { timeout: TIMEOUT });
    await page.click(`${panel} [data-close]`);
    await page.waitForFunction((s) => !document.querySelector(s), { timeout: TIMEOUT }, panel);

    // The second copy shares the session's runtime folder only: its own stores must stay untouched.
    const secondHome = fs.mkdtempSync(path.join(home, 'second-'));
    const secondEnv = { ...env, HOME: secondHome, XDG_CONFIG_HOME: path.join(secondHome, 'config'),
      XDG_DATA_HOME: path.join(secondHome, 'data'), XDG_STATE_HOME: path.join(secondHome, 'state') };
    const second = start(secondEnv);
    later.push(second);
    assert.equal(await second.address, url, 'the second launch prints where the running copy is');
    assert.deepEqual(await second.ended, { code: 0, signal: null }, second.out.stderr);
    assert.deepEqual(fs.readdirSync(secondHome), [], 'the second launch made no stores of its own');
    // The running copy's reopen brought its control panel back.
    await page.waitForSelector(panel, { timeout: TIMEOUT });

    // With the page connected the menu's entry only brings the control panel forward there.
    await page.click(`${panel} [data-close]`);
    await page.waitForFunction((s) => !document.querySelector(s), { timeout: TIMEOUT }, panel);
    const again = start(env, ['--show']);
    later.push(again);
    assert.deepEqual(await again.ended, { code: 0, signal: null }, again.out.stderr);
    await stderrHolds(first, 'Page: not opened again, a page shows the windows already');
    await page.waitForSelector(panel, { timeout: TIMEOUT });
    // Handed once, by the menu's request, which nothing before it had made wait.
    assert.equal(first.out.stderr.split(handed).length - 1, 1, first.out.stderr);
    assert.ok(!first.out.stderr.includes('has not connected yet'), first.out.stderr);
    support.assertNoErrors(assert, errors);

    // A crash leaves its lock and socket files behind; neither keeps the next launch out. Started
    // from the menu, a first copy opens its own page once it is served.
    first.proc.kill('SIGKILL');
    await first.ended;
    const next = start(env, ['--show']);
    later.push(next);
    const nextUrl = await next.address;
    assert.match(nextUrl, /^http:\/\/127\.0\.0\.1:\d+\/\?token=/, next.out.stderr);
    assert.deepEqual(await openedAddresses(opened, 2), [url, nextUrl]);
    next.proc.kill('SIGINT');
    assert.deepEqual(await next.ended, { code: 0, signal: null }, next.out.stderr);
  } finally {
    if (browser) await browser.close();
    for (const p of [first, ...later]) {
      if (p.proc.exitCode === null && p.proc.signalCode === null) {
        p.proc.kill('SIGKILL');
        await p.ended;
      }
    }
    fs.rmSync(home, { recursive: true, force: true });
  }
});

// A valid "ngram.json" as large as the model reads (just under 32 MiB), with 550,000 contexts
// against the model's limit of 20,000, and the written forms of two words in five.
function fullSizeModel() {
  const parts = ['{"grams":{"":{'];
  const unigrams = [];
  for (let i = 0; i < 24; ++i) unigrams.push(`"word${i}":${1000 - i}`);
  parts.push(unigrams.join(','), '}');
  const forms = [];
  for (let i = 1; i < 550000; ++i) {
    const n = i.toString(36);
    const key = i % 2 ? `w${n}` : `w${n} x${(i * 7919 % 550000).toString(36)}`;
    parts.push(`,"${key}":{"next${n}":${1 + (i % 97)},"more${n}":${1 + (i % 13)},"qq${i % 100000}":${1 + (i % 5)}}`);
    if (i % 5 < 2) forms.push(`"next${n}":"Next${n}"`);
  }
  parts.push('},"casing":{', forms.join(','), '}}');
  return parts.join('');
}

// Answers once `condition` holds, asking again every few milliseconds; fails after `limit` ms.
async function until(condition, what, limit = TIMEOUT) {
  const deadline = Date.now() + limit;
  for (;;) {
    const value = condition();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`waited for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
}

// The process's own figures, read from outside: its peak resident memory in kB, and whether it has
// a file of that name open.
const peakKb = (pid) => Number(/VmHWM:\s+(\d+) kB/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);
function hasOpen(pid, name) {
  try {
    return fs.readdirSync(`/proc/${pid}/fd`).some((fd) => {
      try { return fs.readlinkSync(`/proc/${pid}/fd/${fd}`).endsWith(`/${name}`); } catch { return false; }
    });
  } catch {
    return false;
  }
}

test('a full-size ngram.json loads in the memory of the pruned model, SIGTERM during the load ends veln within a second, and the settings folder is made private', async () => {
  assert.ok(binary, 'VELN_BINARY names the program');
  const { home, env } = support.freshHome('veln-big-');
  // The debug switch puts the model's line on standard error: the load is over when it shows.
  env.TARNO_DEBUG_TAP = '1';
  const model = path.join(home, 'data/Tarno/ngram.json');
  fs.mkdirSync(path.dirname(model), { recursive: true, mode: 0o700 });
  const bytes = fullSizeModel();
  assert.ok(bytes.length > 33e6 && bytes.length < 32 * 1024 * 1024, `${bytes.length} bytes`);
  fs.writeFileSync(model, bytes);
  // The settings folder as another local user could have left it.
  const settings = path.join(home, 'config/Tarno');
  fs.mkdirSync(settings, { recursive: true });
  fs.writeFileSync(path.join(settings, 'defaults.json'), '{}');
  fs.chmodSync(settings, 0o777);
  const runs = [];
  try {
    const whole = start(env);
    runs.push(whole);
    assert.ok(await whole.address, whole.out.stderr);
    await until(() => /N-gram model: \d+ contexts read from ngram\.json/.test(whole.out.stderr), 'the model to load');
    assert.match(whole.out.stderr, /N-gram model: 18000 contexts read/, 'what pruning keeps of 550,000');
    const peak = peakKb(whole.proc.pid);
    console.log(`peak memory with the full-size model: ${(peak / 1024).toFixed(1)} MiB`);
    assert.ok(peak < 150 * 1024, `peak ${peak} kB`);
    assert.equal(fs.statSync(settings).mode & 0o777, 0o700, 'the settings folder is the user\'s alone');
    whole.proc.kill('SIGTERM');
    assert.deepEqual(await whole.ended, { code: 0, signal: null }, whole.out.stderr);
    assert.equal(fs.statSync(model).size, bytes.length, 'nothing learned, nothing saved');

    // Stopped while it reads: the file is open from the start of the load to its end.
    const stopped = start(env);
    runs.push(stopped);
    await until(() => hasOpen(stopped.proc.pid, 'ngram.json'), 'the load to start');
    const asked = process.hrtime.bigint();
    stopped.proc.kill('SIGTERM');
    const ended = await stopped.ended;
    const ms = Number(process.hrtime.bigint() - asked) / 1e6;
    console.log(`SIGTERM during the load: ended after ${ms.toFixed(0)} ms`);
    assert.deepEqual(ended, { code: 0, signal: null }, stopped.out.stderr);
    assert.ok(ms < 1000, `ended ${ms} ms after SIGTERM`);
    assert.equal(fs.readFileSync(model, 'utf8'), bytes, 'the file stays whole, where it was');
  } finally {
    for (const p of runs) {
      if (p.proc.exitCode === null && p.proc.signalCode === null) {
        p.proc.kill('SIGKILL');
        await p.ended;
      }
    }
    fs.rmSync(home, { recursive: true, force: true });
  }
});
