// The browser build in headless Chromium, played as a person would: the options menu on the
// canvas, filling the window, the rules page printed through the print dialog, a colour changed
// in the colour menu that is still there after a reload, a level played until a row of blocks is
// pushed, sound, the board frozen while the page is hidden, pause by F12 and by its second key,
// a screenshot from the button, the end by the second key of Ctrl+Break; then two tabs saving in
// turn, a tab that ends after another saved, records and databases the page cannot use, a
// browser that keeps no files, a phone upright and sideways answering every prompt by touch, and
// the site sent compressed by the project's server. Needs `make web` first (the site in
// build-web/site, or QVZ_SITE).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {after, before, test} from 'node:test';

import {ink, launch, pixels, serve, serveCompressed, siteFolder, waitFor} from './harness.mjs';

const here = path.dirname(new URL(import.meta.url).pathname);
const PRINTED_RULES = path.join(here, '..', '..', 'tests', 'e2e', 'printed_rules.txt');

let server;
let chromium;
let page;
const downloads = fs.mkdtempSync(path.join(os.tmpdir(), 'qvz-downloads-'));
const problems = [];

const sessions = new WeakMap();

// A key as the browser reports it: `key` is what it means, `code` where it sits.
async function keyOn(p, k, code, modifiers = 0) {
  if (!sessions.has(p)) sessions.set(p, await p.createCDPSession());
  const cdp = sessions.get(p);
  const base = {key: k, code, modifiers, location: code.startsWith('Numpad') ? 3 : 0};
  await cdp.send('Input.dispatchKeyEvent', {type: 'rawKeyDown', ...base});
  await cdp.send('Input.dispatchKeyEvent', {type: 'keyUp', ...base});
}
const key = (k, code, modifiers) => keyOn(page, k, code, modifiers);
const ALT = 1;
const CTRL = 2;

async function type(p, text) {
  for (const c of text) await p.keyboard.press(c === '\n' ? 'Enter' : c);
}

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The screens, told apart by where they have text: text row r covers y = 16 (r - 1) to
// 16 r - 1, column c covers x = 8 (c - 1) to 8 c - 1.
const optionsMenu = (p = page) => async () =>
  (await ink(p, 72, 144, 56, 16)) && !(await ink(p, 0, 0, 640, 16));
const rulesPage = async () => (await ink(page, 0, 0, 640, 16)) && (await ink(page, 0, 432, 640, 16));
const colourFirstScreen = (p) => async () => ink(p, 0, 0, 32, 16);
const colourPrompt = (p) => async () =>
  (await ink(p, 32, 320, 400, 16)) && !(await ink(p, 0, 336, 640, 16));
const savePrompt = (p) => async () => ink(p, 0, 336, 400, 16);
const pixelOf = async (p, x, y) => (await pixels(p, x, y, 1, 1))[0];
const pixel = (x, y) => pixelOf(page, x, y);
const fieldColour = async () => pixel(530, 300);

// Colour `a` changed in the colour menu: red up by five with the keypad's Right arrow (Num Lock
// off), or down by five with its Left arrow near the top; saved with "y"; back to the options
// menu. Answers the colour as the canvas shows it and as the setup file keeps it.
async function changeColour(p, a) {
  await p.keyboard.press('3');
  await waitFor('the colour and drawing menu', 5, colourFirstScreen(p));
  await p.keyboard.press('1');
  await waitFor('the colour prompt', 5, colourPrompt(p));
  await type(p, `${a}\n`);
  await waitFor('the sample box', 5, async () => (await pixelOf(p, 450, 150)) !== '#000000');
  const old = await pixelOf(p, 450, 150);
  const [r, g, b] = [1, 3, 5].map((i) => parseInt(old.slice(i, i + 2), 16) >> 2);
  const [steps, arrow, code] = r + 5 <= 63 ? [5, 'ArrowRight', 'Numpad6'] : [-5, 'ArrowLeft', 'Numpad4'];
  const red = r + steps;
  const shown = '#' + ((red << 2) | (red >> 4)).toString(16).padStart(2, '0') + old.slice(3);
  // A key ends the five-second wait early; the menu throws it away.
  await p.keyboard.press('Space');
  await pause(300);
  for (let n = 0; n < 5; ++n) await keyOn(p, arrow, code);
  await waitFor('the sample box in the new colour', 5, async () => (await pixelOf(p, 450, 150)) === shown);
  await p.keyboard.press('Enter');
  await waitFor('the save question', 5, savePrompt(p));
  const stored = await p.evaluate(() => window.qvz.filesStored);
  await p.keyboard.press('y');
  await waitFor('the colour prompt again', 5, colourPrompt(p));
  await waitFor('the setup file stored', 5,
      async () => (await p.evaluate(() => window.qvz.filesStored)) > stored);
  await type(p, '16\n');
  await waitFor('the options menu', 5, optionsMenu(p));
  return {before: old, shown, value: 65536 * b + 256 * g + red};
}

// Colour `a` as the setup file in the page's folder holds it.
const savedColour = (p, a) => p.evaluate((a) => {
  const bytes = FS.readFile('/qvz/QVZSETUP.DAT');
  return new DataView(bytes.buffer, bytes.byteOffset).getInt32(1939 + 4 * a, true);
}, a);

// The setup file's record in the browser's database: whether it is a whole file the page can
// use, and colour `a` in it.
const storedRecord = (p, a) => p.evaluate((a) => new Promise((resolve, reject) => {
  const open = indexedDB.open('/qvz');
  open.onerror = () => reject(open.error);
  open.onsuccess = () => {
    const db = open.result;
    const get = db.transaction('FILE_DATA').objectStore('FILE_DATA').get('/qvz/QVZSETUP.DAT');
    get.onerror = () => reject(get.error);
    get.onsuccess = () => {
      const r = get.result;
      db.close();
      const whole = r && r.timestamp instanceof Date && r.contents instanceof Uint8Array &&
          r.contents.length === 2453;
      resolve(whole ? {whole, colour: new DataView(r.contents.buffer, r.contents.byteOffset)
          .getInt32(1939 + 4 * a, true)} : {whole: false});
    };
  };
}), a);

// Puts the value of the expression `record` (evaluated in the page) into the browser's database
// as the setup file's record.
const putRecord = (p, record) => p.evaluate((record) => new Promise((resolve, reject) => {
  const value = (0, eval)(record);
  const open = indexedDB.open('/qvz');
  open.onerror = () => reject(open.error);
  open.onsuccess = () => {
    const db = open.result;
    const t = db.transaction('FILE_DATA', 'readwrite');
    t.objectStore('FILE_DATA').put(value, '/qvz/QVZSETUP.DAT');
    t.oncomplete = () => {
      db.close();
      resolve();
    };
    t.onerror = () => reject(t.error);
  };
}), record);

const messages = (p) => p.evaluate(() => document.getElementById('messages').textContent);

// A cell of the field, (i, j) from 1: its 15 x 15 pixels.
const cell = async (i, j) => (await pixels(page, 80 + 15 * i, 12 + 15 * j, 15, 15)).join();

async function open() {
  await page.goto(server.url);
  await waitFor('the options menu', 10, optionsMenu());
}

before(async () => {
  server = await serve(siteFolder());
  chromium = await launch();
  page = await chromium.browser.newPage();
  await page.setViewport({width: 1280, height: 800});
  page.on('pageerror', (e) => problems.push(e.message));
  // The print dialog would wait for a person; the test notes that it was asked for.
  await page.evaluateOnNewDocument(() => {
    window.printDialogs = 0;
    window.print = () => {
      window.printDialogs += 1;
    };
    window.qvzKeepSound = true;
  });
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads});
});

after(async () => {
  if (chromium) await chromium.close();
  if (server) await server.close();
  fs.rmSync(downloads, {recursive: true, force: true});
});

// Where an element of the page is, and whether it is shown.
const box = (p, selector) => p.evaluate((selector) => {
  const e = document.querySelector(selector);
  const r = e.getBoundingClientRect();
  return {left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width,
          height: r.height, shown: getComputedStyle(e).display !== 'none' && r.width > 0};
}, selector);

test('the options menu fills the window at 4:3, crisp, under the title, with the key help whole', async () => {
  await open();
  const layout = await page.evaluate(() => {
    const view = document.getElementById('view');
    const help = document.getElementById('help');
    return {width: view.getBoundingClientRect().width, height: view.getBoundingClientRect().height,
            drawn: [view.width, view.height], box: document.getElementById('screen-box').clientHeight,
            help: help.textContent.replace(/\s+/g, ' '), helpHeight: help.clientHeight,
            helpRight: help.getBoundingClientRect().right, times: window.qvz.times,
            title: document.querySelector('#top').innerText};
  });
  // 1280 x 800: the screen takes the height left by the title line and the key help.
  assert.ok(Math.abs(layout.height - layout.box) <= 1, `${layout.height} high in ${layout.box}`);
  assert.ok(layout.height > 700, `shown ${layout.width} x ${layout.height}`);
  assert.ok(Math.abs(layout.width / layout.height - 4 / 3) < 0.01);
  // At this scale (about 1.5) enlarged twice, then smoothed down the rest of the way.
  const whole = 2;
  assert.deepEqual(layout.drawn, [640 * whole, 480 * whole]);
  assert.match(layout.title, /qvz/);
  assert.match(layout.title, /box the cats in/);
  // The key help on one line, all of it inside the window.
  assert.ok(layout.helpHeight < 30 && layout.helpRight <= 1280, 'the key help does not fit');
  for (const second of ['Alt+P', 'Alt+B', 'Alt+Q', 'Alt+X', 'Alt+S', 'Alt+Enter']) {
    assert.ok(layout.help.includes(second), `the key help lacks ${second}`);
  }
  // Each pixel the game drew is a whole square of the enlarged picture, none wider than another.
  const lit = await page.evaluate(() => ['screen', 'view'].map((id) => {
    const c = document.getElementById(id);
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let n = 0;
    for (let i = 0; i < d.length; i += 4) if (d[i] + d[i + 1] + d[i + 2] > 0) ++n;
    return n;
  }));
  assert.ok(lit[0] > 0);
  assert.equal(lit[1], lit[0] * whole * whole);
  assert.ok(layout.times.menuFrame > 0);
  // The delivered blocks above and below the menu, and the mouse walking above them.
  assert.ok(await ink(page, 50, 100, 465, 15));
  assert.ok(await ink(page, 50, 330, 465, 15));
});

test('the rules page prints through the print dialog, laid out as the printer build does', async () => {
  await page.keyboard.press('1');
  await waitFor('the rules page', 5, rulesPage);
  await page.keyboard.press('p');
  await waitFor('the options menu after printing', 5, optionsMenu());
  const printed = await page.evaluate(() => ({
    dialogs: window.printDialogs,
    text: window.qvz.printed,
  }));
  assert.equal(printed.dialogs, 1);
  assert.deepEqual(printed.text, [fs.readFileSync(PRINTED_RULES, 'utf8')]);
  // On paper: only the page, in a fixed-width face of ten characters to the inch.
  await page.emulateMediaType('print');
  const paper = await page.evaluate(() => {
    const shown = (id) => getComputedStyle(document.getElementById(id)).display !== 'none';
    const out = document.getElementById('printout');
    return {screen: shown('stage'), page: shown('printout'), size: getComputedStyle(out).fontSize,
            face: getComputedStyle(out).fontFamily};
  });
  await page.emulateMediaType(null);
  assert.deepEqual([paper.screen, paper.page, paper.size], [false, true, '16px']);
  assert.match(paper.face, /Courier|Mono/);
});

test('a colour changed in the colour menu survives a reload', async () => {
  const colour = await changeColour(page, 6);
  assert.equal(await savedColour(page, 6), colour.value);
  await page.reload();
  await waitFor('the options menu after the reload', 10, optionsMenu());
  // Sound on (the first key press lets the page play sound), then play.
  await page.keyboard.press('4');
  await pause(200);
  await page.keyboard.press('5');
  await waitFor('level 1 in the new colour', 10, async () => (await fieldColour()) === colour.shown);
});

test('sound plays the tune of the level set-up, at its pitch', async () => {
  await waitFor('sound', 5, () => page.evaluate(() => window.qvz.sound.buffers > 0));
  const sound = await page.evaluate(() => ({
    state: window.qvz.audioState(),
    peak: window.qvz.sound.peak,
    samples: window.qvz.sound.kept.flat().slice(0, 48000),
    rate: 48000,
  }));
  assert.equal(sound.state, 'running');
  assert.ok(sound.peak > 0.15 && sound.peak < 0.5, `peak ${sound.peak}`);
  // The first tone is G of octave 3, 784 Hz: the time between its first and last upward zero
  // crossings over 0.1 s, a little after its start.
  const start = sound.samples.findIndex((v) => Math.abs(v) > 0.05);
  assert.ok(start >= 0, 'nothing but silence');
  const span = sound.samples.slice(start + 480, start + 480 + 4800);
  const crossings = [];
  for (let i = 1; i < span.length; ++i) {
    if (span[i - 1] < 0 && span[i] >= 0) crossings.push(i - span[i] / (span[i] - span[i - 1]));
  }
  const hz = ((crossings.length - 1) * sound.rate) / (crossings.at(-1) - crossings[0]);
  assert.ok(Math.abs(hz - 784) < 2, `first tone at ${hz} Hz`);
});

test('the mouse pushes its row of blocks with the keypad and the arrow keys', async () => {
  const block = await cell(10, 10);
  const mouse = await cell(15, 15);
  assert.notEqual(block, mouse);
  // With Num Lock on, keypad 6 types a 6, which moves nothing.
  await key('6', 'Numpad6');
  await pause(300);
  assert.equal(await cell(15, 15), mouse);
  for (let n = 0; n < 3; ++n) await key('ArrowRight', 'Numpad6');
  for (let n = 0; n < 3; ++n) await page.keyboard.press('ArrowRight');
  await waitFor('the mouse in column 19', 5, async () => (await cell(19, 15)) === mouse);
  const empty = Array(225).fill(await fieldColour()).join();
  for (let i = 5; i <= 29; ++i) {
    const want = i <= 14 || i >= 20 ? block : i <= 18 ? empty : mouse;
    assert.ok((await cell(i, 15)) === want, `cell (${i}, 15)`);
  }
});

// The page hidden or shown as a browser hides it (another tab, a minimised window).
const setHidden = (p, hidden) => p.evaluate((hidden) => {
  const state = hidden ? 'hidden' : 'visible';
  Object.defineProperty(document, 'visibilityState', {configurable: true, get: () => state});
  Object.defineProperty(document, 'hidden', {configurable: true, get: () => hidden});
  document.dispatchEvent(new Event('visibilitychange'));
}, hidden);
const field = () => pixels(page, 95, 27, 435, 435).then((p) => p.join());

test('while the page is hidden the machine is suspended: the board and its clock stand still', async () => {
  // The cats move at least once a second at speed 10: over 4 s the board changes.
  const before = await field();
  await waitFor('a cat moving', 5, async () => (await field()) !== before);
  await setHidden(page, true);
  const clock = await page.evaluate(() => window.qvz.clock());
  const still = await field();
  await pause(4000);
  const hidden = await page.evaluate(() => ({clock: window.qvz.clock(), sound: window.qvz.audioState()}));
  assert.equal(await field(), still, 'the board moved while the page was hidden');
  assert.ok(hidden.clock - clock < 50, `the clock went on ${hidden.clock - clock} ms`);
  assert.equal(hidden.sound, 'suspended');
  // Shown again, the game goes on where it was.
  await setHidden(page, false);
  await waitFor('the cats moving again', 5, async () => (await field()) !== still);
  assert.equal(await page.evaluate(() => window.qvz.audioState()), 'running');
});

test('F12 pauses, and so does its second key Alt+P; any key goes on', async () => {
  for (const [name, press] of [
    ['F12', () => page.keyboard.press('F12')],
    ['Alt+P', () => key('p', 'KeyP', ALT)],
  ]) {
    const status = await pixels(page, 440, 0, 200, 16);  // row 1, columns 56 to 80
    await press();
    await waitFor(`the pause line after ${name}`, 5,
        async () => (await pixels(page, 440, 0, 200, 16)).join() !== status.join());
    await pause(400);
    await page.keyboard.press('x');
    await waitFor(`play again after ${name}`, 5,
        async () => (await pixels(page, 440, 0, 200, 16)).join() === status.join());
  }
});

test('the button saves the screen as a PNG download', async () => {
  await page.click('#shot');
  await waitFor('the download', 10, () => fs.readdirSync(downloads).some((f) => f.endsWith('.png')));
  const name = fs.readdirSync(downloads).find((f) => f.endsWith('.png'));
  assert.match(name, /^qvz-\d{8}-\d{6}\.png$/);
  const png = fs.readFileSync(path.join(downloads, name));
  assert.equal(png.readUInt32BE(16), 640);
  assert.equal(png.readUInt32BE(20), 480);
});

test('Alt+X ends the program as Ctrl+Break does', async () => {
  await key('x', 'KeyX', ALT);
  await waitFor('the end', 5, () => page.evaluate(() => window.qvz.status !== null));
  const end = await page.evaluate(() => ({
    status: window.qvz.status,
    over: getComputedStyle(document.getElementById('over')).display,
  }));
  assert.deepEqual(end, {status: 0, over: 'block'});
  assert.deepEqual(problems, []);
});

test('two tabs saving one after the other keep each other\'s changes', async () => {
  await open();
  const other = await chromium.browser.newPage();
  try {
    await other.goto(server.url);
    await waitFor('the options menu in the second tab', 10, optionsMenu(other));
    // Both tabs read the file before either saves.
    const first = await changeColour(page, 7);
    const second = await changeColour(other, 8);
    await page.reload();
    await waitFor('the options menu after the reload', 10, optionsMenu());
    assert.deepEqual([await savedColour(page, 7), await savedColour(page, 8)],
        [first.value, second.value]);
  } finally {
    await other.close();
  }
});

test('a tab that ends writes back nothing it did not change', async () => {
  const context = await chromium.browser.createBrowserContext();
  try {
    const [idle, saving] = [await context.newPage(), await context.newPage()];
    for (const p of [idle, saving]) {
      await p.goto(server.url);
      await waitFor('the options menu', 10, optionsMenu(p));
    }
    const saved = await changeColour(saving, 9);
    // The tab that never saved ends by the second key of Ctrl+Break, then goes away.
    await keyOn(idle, 'x', 'KeyX', ALT);
    await waitFor('the end', 5, () => idle.evaluate(() => window.qvz.status === 0));
    await pause(500);
    assert.deepEqual(await storedRecord(saving, 9), {whole: true, colour: saved.value});
    await idle.reload();
    await waitFor('the options menu after the reload', 10, optionsMenu(idle));
    await idle.close();
    await pause(500);
    assert.deepEqual(await storedRecord(saving, 9), {whole: true, colour: saved.value});
  } finally {
    await context.close();
  }
});

test('a record the page cannot use is set aside: the delivered file, one line, and the first save replaces it', async () => {
  const context = await chromium.browser.createBrowserContext();
  try {
    const p = await context.newPage();
    const errors = [];
    p.on('pageerror', (e) => errors.push(e.message));
    await p.goto(server.url);
    await waitFor('the options menu', 10, optionsMenu(p));
    const delivered = (await changeColour(p, 5)).before;
    for (const record of [
      '({timestamp: "x", mode: 33206, contents: new Uint8Array(10)})',
      'null',
      '({timestamp: new Date(), mode: 16877})',  // a folder's
      '({timestamp: new Date(), mode: 33206, contents: "bytes"})',
      '({timestamp: new Date(), mode: 33206, contents: new Uint8Array(QvzKeys.files.MOST_BYTES + 1)})',
    ]) {
      await putRecord(p, record);
      await p.reload();
      await waitFor(`the options menu over ${record}`, 10, optionsMenu(p));
      const line = await messages(p);
      assert.match(line, /^[^\n]*QVZSETUP\.DAT[^\n]*\n?$/, record);
      assert.deepEqual(await storedRecord(p, 5), {whole: false}, record);
      const colour = await changeColour(p, 5);
      assert.equal(colour.before, delivered, record);
      assert.deepEqual(await storedRecord(p, 5), {whole: true, colour: colour.value}, record);
    }
    await p.reload();
    await waitFor('the options menu', 10, optionsMenu(p));
    assert.equal(await messages(p), '');
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('a database the page cannot open still lets the game start, which says so', async () => {
  for (const [what, make] of [
    // A newer version than the page's.
    ['a newer version', () => new Promise((resolve) => {
      const open = indexedDB.open('/qvz', 22);
      open.onsuccess = () => {
        open.result.close();
        resolve();
      };
    })],
    // An older version another page holds open and never lets go of.
    ['an older version held open', () => new Promise((resolve) => {
      const open = indexedDB.open('/qvz', 5);
      open.onsuccess = () => {
        window.held = open.result;
        resolve();
      };
    })],
  ]) {
    const context = await chromium.browser.createBrowserContext();
    try {
      const holder = await context.newPage();
      await holder.goto(server.url + 'manifest.webmanifest');
      await holder.evaluate(make);
      const p = await context.newPage();
      await p.goto(server.url);
      await waitFor(`the options menu over ${what}`, 8, optionsMenu(p));
      await waitFor(`the line about the setup file over ${what}`, 5, () => ink(p, 0, 448, 640, 16));
    } finally {
      await context.close();
    }
  }
});

test('without the browser\'s storage the game says so in one line and plays on, until Ctrl+Break', async () => {
  const context = await chromium.browser.createBrowserContext();
  try {
    const blocked = await context.newPage();
    await blocked.evaluateOnNewDocument(() => {
      IDBFactory.prototype.open = () => {
        throw new DOMException('storage blocked', 'SecurityError');
      };
    });
    await blocked.goto(server.url);
    await waitFor('the options menu', 10, optionsMenu(blocked));
    // The line stands on row 29; the menu itself is as always.
    await waitFor('the line about the setup file', 5, () => ink(blocked, 0, 448, 640, 16));
    assert.ok(await ink(blocked, 72, 144, 56, 16));
    await blocked.keyboard.press('5');
    await waitFor('level 1', 10, async () => (await pixelOf(blocked, 530, 300)) !== '#000000');
    // Ctrl+Break, as a PC keyboard's Ctrl+Pause reaches the page.
    await keyOn(blocked, 'Cancel', 'Pause', CTRL);
    await waitFor('the end', 5, () => blocked.evaluate(() => window.qvz.status === 0));
  } finally {
    await context.close();
  }
});

// A phone: upright 390 x 844 and sideways 844 x 390 CSS pixels, three device pixels to each,
// a touch screen for a pointer.
const UPRIGHT = {width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true};
const SIDEWAYS = {...UPRIGHT, width: 844, height: 390, isLandscape: true};
let phoneContext;
let phone;

// Every control of the touch layout is shown, at least 44 CSS pixels each way, inside the page.
async function controls(p, size) {
  const all = await p.$$eval('.pad button, #switches button', (buttons) => buttons.map((b) => {
    const r = b.getBoundingClientRect();
    return {key: b.dataset.key || b.id, left: r.left, top: r.top, right: r.right,
            bottom: r.bottom, width: r.width, height: r.height};
  }));
  for (const c of all) {
    assert.ok(c.width >= 44 && c.height >= 44, `${c.key}: ${c.width} x ${c.height}`);
    assert.ok(c.left >= 0 && c.right <= size.width && c.top >= 0, `${c.key} off the page`);
  }
  return all;
}

test('on a phone upright the screen spans the width above the pads; sideways it takes the height', async () => {
  phoneContext = await chromium.browser.createBrowserContext();
  phone = await phoneContext.newPage();
  phone.on('pageerror', (e) => problems.push(e.message));
  await phone.setViewport(UPRIGHT);
  await phone.goto(server.url);
  await waitFor('the options menu on the phone', 10, optionsMenu(phone));
  let view = await box(phone, '#view');
  assert.ok(view.left >= -1 && view.width >= 388, `upright: ${view.width} x ${view.height}`);
  assert.ok(Math.abs(view.width / view.height - 4 / 3) < 0.01);
  assert.ok(view.top < 160, 'the screen is not at the top');
  for (const pad of ['#moves', '#keys']) {
    assert.ok((await box(phone, pad)).top >= view.bottom, `${pad} is not under the screen`);
  }
  assert.ok((await box(phone, '#turn')).shown, 'no hint to turn the phone');
  await controls(phone, UPRIGHT);

  await phone.setViewport(SIDEWAYS);
  await waitFor('the sideways layout', 5, async () => (await box(phone, '#view')).height > 300);
  view = await box(phone, '#view');
  assert.ok(view.height >= 370, `sideways: ${view.width} x ${view.height}`);
  assert.ok((await box(phone, '#moves')).right <= view.left, 'the moves are not left of the screen');
  assert.ok((await box(phone, '#keys')).left >= view.right, 'the keys are not right of the screen');
  assert.ok(!(await box(phone, '#turn')).shown);
  for (const c of await controls(phone, SIDEWAYS)) {
    assert.ok(c.bottom <= SIDEWAYS.height, `${c.key} below the page`);
  }
  await phone.setViewport(UPRIGHT);
});

// A key of the touch pad, tapped.
const tap = async (p, k) => (await p.$(`.pad button[data-key="${k}"]`)).tap();
const reading = (p) => p.evaluate(() => ({
  line: window.qvz.line,
  field: getComputedStyle(document.getElementById('line')).display !== 'none',
  focused: document.activeElement && document.activeElement.id === 'typed',
}));

test('on a phone every prompt is answered by touch: the colour menu, speed 10, a name', async () => {
  // The colour menu, entered and left with the pad's digits; its prompt brings up the field for
  // the line, with the device's keyboard.
  await tap(phone, '3');
  await waitFor('the colour and drawing menu', 5, colourFirstScreen(phone));
  await tap(phone, '1');
  await waitFor('the colour prompt', 5, colourPrompt(phone));
  await waitFor('the field for the number', 5, async () => (await reading(phone)).field);
  assert.deepEqual(await reading(phone), {line: 1, field: true, focused: true});
  for (const k of ['1', '6', 'enter']) await tap(phone, k);
  await waitFor('the options menu after the colour menu', 5, optionsMenu(phone));
  assert.equal((await reading(phone)).field, false);

  // Speed 10, typed on the device's keyboard (which sends text, not keys): the two digits stand
  // after the prompt, and Enter takes them.
  await tap(phone, '2');
  await waitFor('the speed prompt', 5, () => ink(phone, 112, 288, 112, 16));
  await waitFor('the field for the speed', 5, async () => (await reading(phone)).focused);
  await phone.keyboard.sendCharacter('1');
  await phone.keyboard.sendCharacter('0');
  await waitFor('10 typed', 5, async () => (await ink(phone, 224, 288, 8, 16)) &&
      (await ink(phone, 232, 288, 8, 16)));
  assert.equal(await ink(phone, 240, 288, 8, 16), false);
  await phone.keyboard.press('Enter');
  await waitFor('the options menu after the speed', 5, optionsMenu(phone));

  // A name for the high-score table: the fifth entry's score lowered below none, so that a game
  // quit at once still enters it.
  await phone.evaluate(() => new Promise((resolve) => {
    const bytes = FS.readFile('/qvz/QVZSETUP.DAT');
    new DataView(bytes.buffer, bytes.byteOffset).setInt16(1910 + 25, -100, true);
    FS.writeFile('/qvz/QVZSETUP.DAT', bytes);
    FS.syncfs(false, resolve);
  }));
  await tap(phone, '5');
  await waitFor('level 1', 10, async () => (await pixelOf(phone, 530, 300)) !== '#000000');
  await tap(phone, 'quit');
  await waitFor('the name prompt', 10, async () => (await reading(phone)).line === 2);
  await (await phone.$('#typed')).tap();
  for (const c of 'Ann') await phone.keyboard.sendCharacter(c);
  await phone.keyboard.press('Enter');
  await waitFor('the comment prompt', 5, () => ink(phone, 120, 288, 200, 16));
  await waitFor('the field for the comment', 5, async () => (await reading(phone)).line === 2);
  for (const c of 'hi') await phone.keyboard.sendCharacter(c);
  await tap(phone, 'enter');
  await waitFor('the table saved', 10, () => phone.evaluate(() => {
    const bytes = FS.readFile('/qvz/QVZSETUP.DAT');
    return new TextDecoder().decode(bytes.subarray(1910, 1935)) === 'Ann            hi        ';
  }));
  await phoneContext.close();
  assert.deepEqual(problems, []);
});

test('the project\'s server sends the site compressed, and a second visit only checks back', async () => {
  const compressed = await serveCompressed(siteFolder());
  const context = await chromium.browser.createBrowserContext();
  try {
    const visitor = await context.newPage();
    await visitor.setViewport({width: 1280, height: 800});
    const cdp = await visitor.createCDPSession();
    await cdp.send('Network.enable');
    const responses = new Map();
    let bytes = 0;
    cdp.on('Network.responseReceived', (e) => responses.set(e.requestId, e.response));
    cdp.on('Network.loadingFinished', (e) => {
      bytes += e.encodedDataLength;
    });
    await visitor.goto(compressed.url);
    await waitFor('the options menu', 10, optionsMenu(visitor));
    const first = bytes;
    const sent = [...responses.values()];
    const wasm = sent.find((r) => r.url.endsWith('/qvz.wasm'));
    const header = (r, name) =>
      Object.entries(r.headers).find(([k]) => k.toLowerCase() === name)?.[1];
    assert.match(header(wasm, 'content-encoding'), /^(br|gzip)$/);
    assert.equal(header(wasm, 'cache-control'), 'no-cache');
    assert.ok(first < 240 * 1024, `a first visit takes ${first} bytes`);
    // The loading bar counted the whole module, unpacked.
    const loaded = await visitor.evaluate(() => window.qvz.loaded);
    assert.equal(loaded.done, fs.statSync(path.join(siteFolder(), 'qvz.wasm')).size);
    assert.equal(loaded.done, loaded.total);
    console.log(`first visit: ${first} bytes, module sent as ${header(wasm, 'content-encoding')}`);

    responses.clear();
    bytes = 0;
    await visitor.reload();
    await waitFor('the options menu again', 10, optionsMenu(visitor));
    // Nothing is sent again: each file is checked (no-cache) and found unchanged (304).
    assert.ok([...responses.values()].some((r) => r.status === 304), 'nothing checked back');
    assert.ok(bytes < 8 * 1024, `a second visit takes ${bytes} bytes`);
  } finally {
    await context.close();
    await compressed.close();
  }
});
