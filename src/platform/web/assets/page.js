// The page of the simulated desktop. It draws what the program sends over the event stream and
// posts every user action back, in order, one request in flight at a time. It keeps no state of
// its own beyond what is drawn: the program owns every text, caret, switch and window.
'use strict';
(() => {
  const $ = (selector, root = document) => root.querySelector(selector);
  const randomId = () => Array.from(crypto.getRandomValues(new Uint8Array(8)), (b) => b.toString(16).padStart(2, '0')).join('');
  // Read by the browser tests and the latency harness; never by the page's own logic.
  const ui = (window.__ui = { session: randomId(), seq: 0, ack: 0, ready: false, messages: 0, ghost: '', lat: [], echo: [], sent: 0 });

  let queue = [];
  let inFlight = false;
  let lastKey = null; // {seq, at}: the latest editor key, until a ghost paints after it
  let lastEcho = null; // the same, until the editor's text changes after it
  let openMenu = -1;
  let desk = null;
  let drag = null; // {win, x, y, left, top, scale, at}: a window following the pointer

  // ---- Sending ----------------------------------------------------------------------------
  function send(event) {
    event.seq = ++ui.seq;
    queue.push(event);
    pump();
    return event.seq;
  }
  async function pump() {
    if (inFlight || queue.length === 0) return;
    inFlight = true;
    const evs = queue;
    queue = [];
    try {
      await fetch('/ev', { method: 'POST', headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ session: ui.session, evs }) });
      ui.sent += evs.length;
    } catch (e) {
      // Lost with the connection; the snapshot after reconnecting shows what really happened.
    }
    inFlight = false;
    pump();
  }
  const mods = (e) => (e.shiftKey ? 's' : '') + (e.ctrlKey ? 'c' : '') + (e.altKey ? 'a' : '') + (e.metaKey ? 'm' : '') +
    (e.getModifierState && e.getModifierState('CapsLock') ? 'l' : '');
  const windowOf = (el) => el.closest('[data-w]')?.dataset.w;
  const nodeOf = (el) => el.closest('[data-n]');
  const view = (el, type, extra = {}) => send({ k: 'view', w: windowOf(el), id: nodeOf(el).dataset.n, type, ...extra });

  // ---- Drawing ----------------------------------------------------------------------------
  function applyStyles(root) {
    if (root.dataset && root.dataset.s !== undefined) root.style.cssText = root.dataset.s;
    for (const el of root.querySelectorAll('[data-s]')) el.style.cssText = el.dataset.s;
  }
  function fragment(html) {
    const t = document.createElement('template');
    t.innerHTML = html;
    for (const el of t.content.children) applyStyles(el);
    return t.content;
  }
  const place = (el, [x, y, w, h]) => Object.assign(el.style, { left: x + 'px', top: y + 'px', width: w + 'px', height: h + 'px' });
  function make(tag, cls, parent) {
    const el = document.createElement(tag);
    if (cls) el.className = cls;
    if (parent) parent.append(el);
    return el;
  }
  // A window being dragged stays under the pointer whatever the program says meanwhile: where
  // it is dropped is sent when the button comes up.
  function placeWindow(el, frame) {
    place(el, frame);
    if (drag && drag.win === el) dragTo(drag.at);
  }
  function lights(bar, closable) {
    const box = make('span', 'lights', bar);
    const close = make('button', 'light close', box);
    close.dataset.close = '';
    close.title = 'Close';
    if (!closable) close.disabled = true;
    make('span', 'light min', box);
    make('span', 'light zoom', box);
  }

  // The system's alert sound: a short tone, and the menu bar flashes (also without sound output).
  let audio;
  function alertSound() {
    const bar = $('#menubar');
    bar.classList.remove('flash');
    void bar.offsetWidth; // restarts the animation
    bar.classList.add('flash');
    try {
      audio = audio || new AudioContext();
      const tone = audio.createOscillator();
      const gain = audio.createGain();
      tone.frequency.value = 880;
      gain.gain.setValueAtTime(0.08, audio.currentTime);
      gain.gain.exponentialRampToValueAtTime(0.0001, audio.currentTime + 0.15);
      tone.connect(gain).connect(audio.destination);
      tone.start();
      tone.stop(audio.currentTime + 0.15);
    } catch (_) { /* no sound here: the flash says it */ }
  }

  function drawDesk(d) {
    desk = d;
    if (typeof d.beeps === 'number') {
      if (typeof ui.beeps === 'number' && d.beeps > ui.beeps) alertSound();
      ui.beeps = d.beeps;
    }
    Object.assign($('#screen').style, { width: d.screen.w + 'px', height: d.screen.h + 'px' });
    fit();
    $('#appname').textContent = d.app;
    const status = $('#status');
    status.replaceChildren(...d.status.map((item) => {
      const b = make('button', 'status-item' + (item.dim ? ' dim' : '') + (openMenu === item.i ? ' open' : ''));
      b.dataset.item = item.i;
      b.title = item.tip || '';
      b.textContent = (item.image === 'symbol:pencil.slash' ? '✐' : item.image ? '✎' : '') + (item.title ? ' ' + item.title : '');
      return b;
    }));
    drawMenu();
    const deskEl = $('#desk');
    const seen = new Set();
    d.windows.forEach((w, index) => {
      seen.add('win-' + w.id);
      let el = document.getElementById('win-' + w.id);
      if (!el) {
        el = make('div', 'win', deskEl);
        el.id = 'win-' + w.id;
        el.dataset.w = w.id;
        const bar = make('div', 'titlebar', el);
        lights(bar, w.closable);
        make('span', 'title', bar);
        make('div', 'content', el).dataset.w = w.id;
      }
      placeWindow(el, w.frame);
      el.style.zIndex = String(2000 - index);
      el.classList.toggle('key', w.key);
      el.classList.toggle('opaque', !w.clear && w.bar > 0);
      $('.titlebar', el).style.display = w.bar > 0 ? '' : 'none';
      $('.title', el).textContent = w.title;
      $('.content', el).style.top = w.inset + 'px';
      el.dataset.view = w.view;
    });
    // The editor is never replaced: its text area keeps the focus, the selection and the scroll.
    for (const el of [...deskEl.querySelectorAll('.win')]) if (el.id !== 'editor' && !seen.has(el.id)) el.remove();
    drawEditor(d.editor, deskEl);
    drawFields(d.fields || []);
    drawOverlays(d.overlays);
    drawNotices(d.notices || []);
  }

  // Notices as the desktop's banners: each stays a while, or until it is clicked away.
  const NOTICE_MS = 8000;
  const noticesGone = new Set();
  function drawNotices(list) {
    const box = $('#notices');
    const shown = list.filter((n) => !noticesGone.has(n.id));
    for (const el of [...box.children]) if (!shown.some((n) => n.id === el.dataset.notice)) el.remove();
    for (const n of shown) {
      if (box.querySelector(`[data-notice="${CSS.escape(n.id)}"]`)) continue;
      const el = make('div', 'notice', box);
      el.dataset.notice = n.id;
      make('div', 'notice-title', el).textContent = n.title;
      make('div', 'notice-body', el).textContent = n.body;
      setTimeout(() => dismissNotice(n.id), NOTICE_MS);
    }
  }
  function dismissNotice(id) {
    noticesGone.add(id);
    for (const el of $('#notices').querySelectorAll(`[data-notice="${CSS.escape(id)}"]`)) el.remove();
  }

  // Text fields of the program's own windows: the program owns their text, caret and focus, as
  // with the editor.
  function drawFields(list) {
    for (const f of list) {
      const ta = document.querySelector(`textarea[data-field="${CSS.escape(f.id)}"]`);
      if (!ta) continue;
      if (ta.value !== f.text) {
        ta.value = f.text;
        if (lastEcho) {
          const key = lastEcho;
          lastEcho = null;
          const dom = performance.now() - key.at;
          requestAnimationFrame(() => ui.echo.push({ seq: key.seq, dom, ms: performance.now() - key.at }));
        }
      }
      if (ta.selectionStart !== f.start || ta.selectionEnd !== f.end) ta.setSelectionRange(f.start, f.end);
      if (f.focused && document.activeElement !== ta && document.hasFocus()) ta.focus({ preventScroll: true });
    }
  }
  const fieldOf = (el) => (el && el.matches && el.matches('textarea[data-field]') ? el : null);
  // Where the field lies in its window's content, in points.
  function fieldRect(ta) {
    const content = ta.closest('.content');
    const win = ta.closest('.win');
    if (!content || !win) return undefined;
    const scale = win.getBoundingClientRect().height / win.offsetHeight || 1;
    const a = ta.getBoundingClientRect();
    const c = content.getBoundingClientRect();
    const round = (v) => Math.round(v * 100) / 100;
    return [round((a.left - c.left) / scale), round((a.top - c.top) / scale), round(a.width / scale), round(a.height / scale)];
  }
  function fieldState(id) {
    return desk && (desk.fields || []).find((f) => f.id === id);
  }

  function drawEditor(e, deskEl) {
    let el = document.getElementById('editor');
    if (!el) {
      el = make('div', 'win', deskEl);
      el.id = 'editor';
      const bar = make('div', 'titlebar', el);
      lights(bar, false);
      make('span', 'title', bar);
      el.classList.add('opaque');
      const ta = make('textarea', '', el);
      ta.spellcheck = false;
      ta.setAttribute('autocomplete', 'off');
      wireEditor(ta);
    }
    placeWindow(el, e.frame);
    el.style.zIndex = e.front ? '3000' : '10';
    el.classList.toggle('key', e.active && e.front);
    $('.title', el).textContent = e.title;
    const ta = $('textarea', el);
    place(ta, e.field);
    Object.assign(ta.style, { fontSize: e.fontSize + 'px', lineHeight: e.lineHeight + 'px' });
    if (ta.value !== e.text) {
      ta.value = e.text;
      if (lastEcho) {
        const key = lastEcho;
        lastEcho = null;
        const dom = performance.now() - key.at;
        requestAnimationFrame(() => ui.echo.push({ seq: key.seq, dom, ms: performance.now() - key.at }));
      }
    }
    if (ta.selectionStart !== e.start || ta.selectionEnd !== e.end) ta.setSelectionRange(e.start, e.end);
    if (e.active && e.front && document.activeElement !== ta && document.hasFocus()) ta.focus({ preventScroll: true });
  }

  function drawOverlays(list) {
    const root = $('#overlays');
    const seen = new Set();
    let ghost = '';
    for (const o of list) {
      seen.add('ov-' + o.id);
      let el = document.getElementById('ov-' + o.id);
      if (!el) {
        el = make('div', 'overlay', root);
        el.id = 'ov-' + o.id;
        make('span', 'ghost', el);
        make('span', 'icon appicon', el);
      }
      el.classList.toggle('pill', o.look === 'pill');
      place(el, o.frame);
      el.style.borderRadius = o.radius + 'px';
      const label = $('.ghost', el);
      place(label, o.label);
      label.style.fontSize = o.fontSize + 'px';
      label.textContent = o.text;
      const icon = $('.icon', el);
      place(icon, o.icon);
      icon.style.borderRadius = o.iconRadius + 'px';
      icon.style.display = o.icon[2] > 0 ? '' : 'none';
      icon.style.fontSize = o.icon[3] + 'px';
      ghost = ghost || o.text;
    }
    for (const el of [...root.children]) if (!seen.has(el.id)) el.remove();
    if (ghost !== ui.ghost) {
      ui.ghost = ghost;
      if (ghost && lastKey) {
        const key = lastKey;
        lastKey = null;
        // In the document now, on screen with the next frame.
        const dom = performance.now() - key.at;
        requestAnimationFrame(() => ui.lat.push({ seq: key.seq, dom, ms: performance.now() - key.at }));
      }
    }
  }

  function drawMenu() {
    const menu = $('#menu');
    const item = desk && desk.status.find((s) => s.i === openMenu);
    if (!item) {
      menu.hidden = true;
      openMenu = -1;
      return;
    }
    menu.replaceChildren(...item.menu.map((m) => {
      if (m.sep) return make('div', 'sep');
      const row = make('div', 'mi' + (m.on ? '' : ' off'));
      row.dataset.title = m.t;
      make('span', '', row).textContent = m.t;
      // Written as the system writes it, by the program.
      make('span', 'keq', row).textContent = m.k || '';
      return row;
    }));
    const button = $(`.status-item[data-item="${item.i}"]`);
    const right = button ? button.getBoundingClientRect().right - $('#screen').getBoundingClientRect().left : 1400;
    menu.style.left = Math.max(4, right - 240) + 'px';
    menu.hidden = false;
  }

  function drawView(v) {
    const content = document.querySelector(`.content[data-w="${v.id}"]`);
    if (!content) return;
    if (v.html !== undefined) {
      content.replaceChildren(fragment(v.html));
      return;
    }
    for (const op of v.ops) {
      const el = content.querySelector(`[data-n="${CSS.escape(op.id)}"]`);
      if (!el) continue;
      // The focus stays on the node it was on, across the element that replaces it.
      const focusedEl = el.contains(document.activeElement) ? document.activeElement : null;
      const focused = focusedEl ? nodeOf(focusedEl)?.dataset.n : undefined;
      if (op.op === 'replace') {
        el.replaceWith(fragment(op.html));
      } else if (op.op === 'children') {
        el.replaceChildren(fragment(op.html));
      } else if (op.op === 'attributes') {
        const shell = fragment(op.html).firstElementChild;
        // The style comes from data-s through the style object: a style attribute written as
        // markup is inline style, which the page's policy refuses.
        const kept = (name) => name !== 'value' && name !== 'style';
        for (const a of [...el.attributes]) if (kept(a.name) && !shell.hasAttribute(a.name)) el.removeAttribute(a.name);
        for (const a of shell.attributes) if (kept(a.name)) el.setAttribute(a.name, a.value);
        el.style.cssText = el.dataset.s || '';
      } else if (op.op === 'value') {
        // The person typing wins until the program has seen what they typed.
        const typing = document.activeElement === el && (el._sent || 0) > ui.ack;
        if (!typing && el.value !== op.html) el.value = op.html;
      }
      if (focused !== undefined && !content.contains(document.activeElement)) {
        const next = content.querySelector(`[data-n="${CSS.escape(focused)}"]`);
        // A field replaced with its surroundings (a line next to it came or went) keeps what the
        // person typed that the program has not seen yet, and the caret where it was.
        if (next && focusedEl.dataset.a === 'input' && next.dataset.a === 'input') {
          if ((focusedEl._sent || 0) > ui.ack) next.value = focusedEl.value;
          next._sent = focusedEl._sent;
          next.setSelectionRange(focusedEl.selectionStart, focusedEl.selectionEnd, focusedEl.selectionDirection);
        }
        next?.focus({ preventScroll: true });
      }
    }
  }

  function receive(message) {
    const m = JSON.parse(message.data);
    if (m.desk) drawDesk(m.desk);
    for (const v of m.views || []) drawView(v);
    if (m.views && desk) drawFields(desk.fields || []);
    if (typeof m.ack === 'number') ui.ack = m.session === undefined || m.session === ui.session ? m.ack : 0;
    if (m.t === 'full') ui.ready = true;
    ui.messages++;
  }

  // ---- Events -----------------------------------------------------------------------------
  // While the status menu is open its shortcuts choose its items, as a menu's do (Control, or the
  // Command key where the menu writes ⌘); Esc closes it. Heard before any field hears the key.
  window.addEventListener('keydown', (e) => {
    if (openMenu === -1) return;
    if (e.key === 'Escape') {
      e.preventDefault();
      e.stopImmediatePropagation();
      openMenu = -1;
      drawMenu();
      return;
    }
    if (!(e.ctrlKey || e.metaKey) || e.altKey || e.shiftKey) return;
    const item = desk && desk.status.find((s) => s.i === openMenu);
    const chosen = item && item.menu.find((m) => m.key && m.on && m.key.toLowerCase() === e.key.toLowerCase());
    if (!chosen) return;
    e.preventDefault();
    e.stopImmediatePropagation();
    send({ k: 'menu', item: openMenu, title: chosen.t });
    openMenu = -1;
    drawMenu();
  }, true);

  function wireEditor(ta) {
    ta.addEventListener('keydown', (e) => {
      if (e.isComposing || e.keyCode === 229) return; // the composed text comes with compositionend
      if (['Shift', 'Control', 'Alt', 'Meta', 'CapsLock'].includes(e.key)) return;
      if (e.metaKey || (e.ctrlKey && e.shiftKey && e.code === 'KeyI')) return; // the browser's own
      e.preventDefault();
      const printable = [...e.key].length === 1;
      const seq = send({ k: 'key', code: e.code, key: e.key, text: printable ? e.key : '', mods: mods(e) });
      lastKey = lastEcho = { seq, at: e.timeStamp || performance.now() };
    });
    // The program owns the text: nothing the browser would insert on its own is let through.
    ta.addEventListener('beforeinput', (e) => { if (!e.isComposing) e.preventDefault(); });
    ta.addEventListener('compositionend', (e) => { if (e.data) send({ k: 'text', text: e.data }); });
    ta.addEventListener('paste', (e) => {
      e.preventDefault();
      const text = e.clipboardData.getData('text/plain');
      if (text) send({ k: 'text', text });
    });
    const caret = () => {
      const e = desk && desk.editor;
      if (e && (ta.selectionStart !== e.start || ta.selectionEnd !== e.end)) send({ k: 'caret', start: ta.selectionStart, end: ta.selectionEnd });
    };
    ta.addEventListener('mouseup', caret);
    ta.addEventListener('focus', () => { if (desk && !(desk.editor.active && desk.editor.front)) send({ k: 'focus' }); });
  }

  // The fields of the program's windows come and go with their views: their events are caught here.
  document.addEventListener('keydown', (e) => {
    const ta = fieldOf(e.target);
    if (!ta) return;
    if (e.isComposing || e.keyCode === 229) return;
    if (['Shift', 'Control', 'Alt', 'Meta', 'CapsLock'].includes(e.key)) return;
    if (e.metaKey || (e.ctrlKey && e.shiftKey && e.code === 'KeyI')) return;
    e.preventDefault();
    const printable = [...e.key].length === 1;
    const seq = send({ k: 'key', field: ta.dataset.field, code: e.code, key: e.key, text: printable ? e.key : '', mods: mods(e) });
    lastKey = lastEcho = { seq, at: e.timeStamp || performance.now() };
  });
  document.addEventListener('beforeinput', (e) => { if (fieldOf(e.target) && !e.isComposing) e.preventDefault(); });
  document.addEventListener('compositionend', (e) => {
    const ta = fieldOf(e.target);
    if (ta && e.data) send({ k: 'text', field: ta.dataset.field, text: e.data });
  });
  document.addEventListener('paste', (e) => {
    const ta = fieldOf(e.target);
    if (!ta) return;
    e.preventDefault();
    const text = e.clipboardData.getData('text/plain');
    if (text) send({ k: 'text', field: ta.dataset.field, text });
  });
  document.addEventListener('mouseup', (e) => {
    const ta = fieldOf(e.target);
    const f = ta && fieldState(ta.dataset.field);
    if (f && (ta.selectionStart !== f.start || ta.selectionEnd !== f.end)) {
      send({ k: 'caret', field: ta.dataset.field, start: ta.selectionStart, end: ta.selectionEnd });
    }
  });
  document.addEventListener('focusin', (e) => {
    const ta = fieldOf(e.target);
    const f = ta && fieldState(ta.dataset.field);
    if (ta && !(f && f.focused)) send({ k: 'focus', field: ta.dataset.field, rect: fieldRect(ta) });
  });

  // A window moves by its title bar (by its background too when the program says so).
  document.addEventListener('mousedown', (e) => {
    const win = e.target.closest('.win');
    if (!win) return;
    if (win.dataset.w && !win.classList.contains('key')) send({ k: 'raise', w: win.dataset.w });
    const top = win.getBoundingClientRect().top;
    const scale = win.getBoundingClientRect().height / win.offsetHeight || 1;
    const onBar = (e.clientY - top) / scale < 28 && !e.target.closest('button, input, select, textarea, [data-a]');
    if (onBar) {
      drag = { win, x: e.clientX, y: e.clientY, left: win.offsetLeft, top: win.offsetTop, scale };
      drag.at = { x: drag.left, y: drag.top };
    }
  });
  function dragTo(at) {
    drag.at = at;
    drag.win.style.left = at.x + 'px';
    drag.win.style.top = at.y + 'px';
  }
  document.addEventListener('mousemove', (e) => {
    if (!drag) return;
    dragTo({ x: Math.round(drag.left + (e.clientX - drag.x) / drag.scale),
      y: Math.round(Math.max(25, drag.top + (e.clientY - drag.y) / drag.scale)) });
  });
  document.addEventListener('mouseup', () => {
    if (!drag) return;
    const { win, at } = drag;
    drag = null;
    send({ k: 'move', w: win.dataset.w || 'editor', x: at.x, y: at.y });
  });

  document.addEventListener('click', (e) => {
    const t = e.target;
    const notice = t.closest('.notice');
    if (notice) {
      dismissNotice(notice.dataset.notice);
      return;
    }
    const statusItem = t.closest('.status-item');
    if (statusItem) {
      openMenu = openMenu === Number(statusItem.dataset.item) ? -1 : Number(statusItem.dataset.item);
      if (desk) drawDesk(desk);
      return;
    }
    const menuItem = t.closest('#menu .mi');
    if (menuItem) {
      if (!menuItem.classList.contains('off')) send({ k: 'menu', item: openMenu, title: menuItem.dataset.title });
      openMenu = -1;
      drawMenu();
      return;
    }
    if (openMenu !== -1 && !t.closest('#menu')) {
      openMenu = -1;
      drawMenu();
    }
    const close = t.closest('[data-close]');
    if (close) {
      if (windowOf(close)) send({ k: 'close', w: windowOf(close) });
      return;
    }
    const action = t.closest('[data-a]');
    if (!action || !windowOf(action)) return;
    if (action.dataset.a === 'click') view(action, 'click');
    else if (action.dataset.a === 'record') { view(action, 'click'); action.focus(); }
    else if (action.dataset.a === 'pick') send({ k: 'view', w: windowOf(action), id: action.closest('.k-picker').dataset.n, type: 'select', value: action.dataset.v });
  });

  document.addEventListener('change', (e) => {
    const t = e.target;
    if (!windowOf(t)) return;
    if (t.dataset.a === 'toggle') {
      view(t, 'toggle', { value: String(t.checked) });
      t.checked = !t.checked; // shown as the program decides, when its answer comes
    } else if (t.dataset.a === 'select') {
      send({ k: 'view', w: windowOf(t), id: t.closest('.k-picker').dataset.n, type: 'select', value: t.value });
    }
  });

  document.addEventListener('input', (e) => {
    const t = e.target;
    if (t.dataset.a === 'input' && windowOf(t)) t._sent = view(t, 'input', { value: t.value });
  });

  document.addEventListener('keydown', (e) => {
    const t = e.target;
    if (t.matches && t.matches('.k-recorder.rec')) {
      e.preventDefault();
      const modifierOnly = ['Shift', 'Control', 'Alt', 'Meta', 'CapsLock'].includes(e.key);
      view(t, modifierOnly ? 'flags' : 'key', { code: e.code, mods: mods(e) });
      return;
    }
    if (e.key === 'Enter' && t.tagName !== 'TEXTAREA' && !t.closest('#editor')) {
      const win = t.closest('.win[data-w]') || $('.win.key[data-w]');
      const button = win && win.querySelector('[data-default="true"]');
      if (button) { e.preventDefault(); view(button, 'click'); }
    }
  });
  document.addEventListener('keyup', (e) => {
    const t = e.target;
    if (t.matches && t.matches('.k-recorder.rec') && ['Shift', 'Control', 'Alt', 'Meta'].includes(e.key)) view(t, 'flags', { code: e.code, mods: mods(e) });
  });

  // ---- Connection -------------------------------------------------------------------------
  let retryDelay = 250;
  function connect() {
    const stream = new EventSource('/events');
    stream.onmessage = receive;
    stream.onopen = () => { $('#offline').hidden = true; retryDelay = 250; };
    // A dropped connection is retried by the browser itself, and the program answers a new stream
    // with a whole snapshot. A refused one (every stream slot still held, say by the tab this page
    // replaced, until the program notices it is gone) is not: try again a little later.
    stream.onerror = () => {
      $('#offline').hidden = false;
      if (stream.readyState !== EventSource.CLOSED) return;
      setTimeout(connect, retryDelay);
      retryDelay = Math.min(retryDelay * 2, 4000);
    };
  }
  // The screen keeps its size in points; a smaller browser window shows it scaled down whole.
  const fit = () => {
    const size = desk ? desk.screen : { w: 1440, h: 900 };
    const scale = Math.min(1, window.innerWidth / size.w, window.innerHeight / size.h);
    $('#screen').style.transform = scale < 1 ? `scale(${scale})` : '';
  };
  window.addEventListener('resize', fit);
  fit();
  setInterval(() => {
    const now = new Date();
    $('#clock').textContent = now.toLocaleTimeString([], { hour: '2-digit', minute: '2-digit' });
  }, 1000);
  connect();
})();
