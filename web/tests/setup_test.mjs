// The setup file carried between the browser and the desktop, in headless Chromium: a fresh
// browser's file exported as the desktop's first start writes it; the desktop's files imported
// (their high scores shown first) and exported again byte for byte, a short one filled out from
// the delivered bytes, one with the most a save keeps beyond the game's bytes; a tab that was open
// before the import saving on top of the imported file; and a file far too large refused with its
// line while the game plays on. The desktop's files are made by setup/make_fixtures.sh. Needs
// `make web` first (the site in build-web/site, or QVZ_SITE).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {after, before, test} from 'node:test';

import {ink, launch, pixels, serve, siteFolder, waitFor} from './harness.mjs';

const here = path.dirname(new URL(import.meta.url).pathname);
const delivered = fs.readFileSync(path.join(here, 'setup', 'delivered.dat'));
const desktop = fs.readFileSync(path.join(here, 'setup', 'desktop.dat'));
const SETUP_BYTES = 2453;
const MOST_BYTES = SETUP_BYTES + (16 << 20);
const TABLE = 1802;
const TABLE_BYTES = 5 * 27;

let server;
let chromium;
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'qvz-setup-'));
const problems = [];

before(async () => {
  server = await serve(siteFolder());
  chromium = await launch();
});

after(async () => {
  if (chromium) await chromium.close();
  if (server) await server.close();
  fs.rmSync(work, {recursive: true, force: true});
});

const optionsMenu = (p) => async () =>
  (await ink(p, 72, 144, 56, 16)) && !(await ink(p, 0, 0, 640, 16));

// A browser of its own (a fresh profile), its downloads going to a folder of their own, and its
// first tab at the options menu.
async function newBrowser() {
  const downloads = fs.mkdtempSync(path.join(work, 'downloads-'));
  const context = await chromium.browser.createBrowserContext(
      {downloadBehavior: {policy: 'allow', downloadPath: downloads}});
  return {context, downloads, page: await newTab(context)};
}

async function newTab(context) {
  const p = await context.newPage();
  await p.setViewport({width: 1280, height: 800});
  p.on('pageerror', (e) => problems.push(e.message));
  await p.goto(server.url);
  await waitFor('the options menu', 10, optionsMenu(p));
  return p;
}

// The setup file's dialog as the player sees it: title, line, and the high scores as rows of
// cells.
const dialog = (p) => p.evaluate(() => ({
  open: document.getElementById('setup').open,
  title: document.getElementById('setup-title').textContent,
  line: document.getElementById('setup-line').textContent,
  asking: !document.getElementById('setup-replace').hidden,
  rows: [...document.querySelectorAll('#setup-scores tbody tr')]
      .map((r) => [...r.cells].map((c) => c.textContent)),
}));

// The high scores of a file's bytes as the dialog should list them.
function rowsOf(bytes) {
  const rows = [];
  for (let i = 0; i < 5; ++i) {
    const at = TABLE + 27 * i;
    rows.push([String(i + 1), bytes.toString('latin1', at, at + 15),
      bytes.toString('latin1', at + 15, at + 25), String(bytes.readInt16LE(at + 25))]);
  }
  return rows;
}

async function openDialog(p) {
  // A click goes to the tab in front.
  await p.bringToFront();
  await p.click('#setup-open');
  await waitFor('the setup file dialog', 5, async () => {
    const d = await dialog(p);
    return d.open && d.rows.length === 5;
  });
}

// The browser's setup file as "Export setup file" downloads it.
async function exported(b, p = b.page) {
  await openDialog(p);
  await p.click('#setup-export');
  const file = path.join(b.downloads, 'QVZSETUP.DAT');
  await waitFor('the download', 20, () => fs.existsSync(file));
  await p.click('#setup-close');
  const bytes = fs.readFileSync(file);
  fs.rmSync(file);
  return bytes;
}

// `bytes` chosen as the file `name` with "Import setup file": answers the dialog then shown.
async function choose(p, name, bytes) {
  const file = path.join(fs.mkdtempSync(path.join(work, 'file-')), name);
  if (bytes.length > MOST_BYTES) {
    // Its head written, the rest a hole: as large, at no cost.
    fs.writeFileSync(file, bytes.subarray(0, SETUP_BYTES));
    fs.truncateSync(file, bytes.length);
  } else {
    fs.writeFileSync(file, bytes);
  }
  await openDialog(p);
  await (await p.$('#setup-file')).uploadFile(file);
  await waitFor('the question or the line', 10, async () => {
    const d = await dialog(p);
    return d.asking || d.line !== '';
  });
  return dialog(p);
}

// "Replace": the page starts again with the imported file.
async function replace(p) {
  await Promise.all([p.waitForNavigation(), p.click('#setup-replace')]);
  await waitFor('the options menu with the imported file', 10, optionsMenu(p));
}

// A tail beyond the game's bytes, in a pattern that shows any byte moved or lost.
function tail(length) {
  const bytes = Buffer.alloc(length);
  for (let i = 0; i < length; ++i) bytes[i] = (i * 7 + (i >> 12)) & 0xff;
  return bytes;
}

test('setup files imported and exported again are byte-identical', async () => {
  for (const [what, name, file, kept] of [
    ['the desktop\'s first-start file', 'QVZSETUP.DAT', delivered, delivered],
    ['a file a desktop run changed, named in small letters', 'qvzsetup.dat', desktop, desktop],
    ['a short file', 'QvzSetup.dat', desktop.subarray(0, 1000),
      Buffer.concat([desktop.subarray(0, 1000), delivered.subarray(1000)])],
    ['a file with bytes beyond the game\'s', 'QVZSETUP.DAT',
      Buffer.concat([desktop, tail(100000)]), null],
  ]) {
    const b = await newBrowser();
    try {
      // A fresh browser keeps the file the desktop's first start writes.
      assert.ok((await exported(b)).equals(delivered), `${what}: a fresh browser's file`);
      const shown = await choose(b.page, name, file);
      assert.equal(shown.line, '', what);
      assert.equal(shown.title, `Import ${name}?`, what);
      assert.deepEqual(shown.rows, rowsOf(kept || file), what);
      await replace(b.page);
      assert.ok((await exported(b)).equals(kept || file), `${what}: exported again`);
    } finally {
      await b.context.close();
    }
  }
  assert.deepEqual(problems, []);
});

test('the desktop\'s high scores are shown before its file replaces the browser\'s', async () => {
  const b = await newBrowser();
  try {
    const shown = await choose(b.page, 'QVZSETUP.DAT', desktop);
    assert.equal(shown.rows[4][1], 'Desktop        ');
    assert.equal(shown.rows[4][2], 'made here ');
    // Cancelled, nothing changes.
    await b.page.click('#setup-close');
    assert.ok((await exported(b)).equals(delivered));
  } finally {
    await b.context.close();
  }
});

// The game's screen in tab `p` types a name into the high-score table of a game quit at once,
// whose 0 points enter it: the tab's copy of the table has its fifth score lowered first.
async function enterHighScore(p, name) {
  await p.evaluate(() => {
    const bytes = FS.readFile('/qvz/QVZSETUP.DAT');
    new DataView(bytes.buffer, bytes.byteOffset).setInt16(1910 + 25, -100, true);
    FS.writeFile('/qvz/QVZSETUP.DAT', bytes);
  });
  const stored = await p.evaluate(() => window.qvz.filesStored);
  await p.keyboard.press('5');
  await waitFor('level 1', 10, async () => (await pixels(p, 530, 300, 1, 1))[0] !== '#000000');
  await p.keyboard.press('F1');
  await waitFor('the name prompt', 10, () => p.evaluate(() => window.qvz.line === 2));
  for (const c of `${name}\n`) await p.keyboard.press(c === '\n' ? 'Enter' : c);
  await waitFor('the comment prompt', 5, () => ink(p, 120, 288, 200, 16));
  await p.keyboard.press('Enter');
  await waitFor('the table saved', 10,
      async () => (await p.evaluate(() => window.qvz.filesStored)) > stored);
}

test('a tab open before the import saves on top of the imported file, its far end kept', async () => {
  const b = await newBrowser();
  try {
    const other = await newTab(b.context);
    const file = Buffer.concat([desktop, tail(MOST_BYTES - SETUP_BYTES)]);
    assert.equal((await choose(b.page, 'QVZSETUP.DAT', file)).line, '');
    await replace(b.page);
    // The other tab still shows the old pictures; its save changes the table alone, in the
    // imported file, and the page's save holds no more than the game's bytes.
    await enterHighScore(other, 'Other');
    const now = await exported(b);
    assert.equal(now.length, file.length);
    assert.equal(now.toString('latin1', TABLE + 4 * 27, TABLE + 4 * 27 + 15), 'Other          ');
    assert.ok(now.subarray(0, TABLE).equals(file.subarray(0, TABLE)), 'the pictures changed');
    assert.ok(now.subarray(TABLE + TABLE_BYTES).equals(file.subarray(TABLE + TABLE_BYTES)),
        'the colours, the last picture or the far end changed');
  } finally {
    await b.context.close();
  }
  assert.deepEqual(problems, []);
});

test('a setup file far larger than the game keeps is refused with its line, and the game plays on', async () => {
  const b = await newBrowser();
  try {
    const shown = await choose(b.page, 'QVZSETUP.DAT', Buffer.alloc(MOST_BYTES + 1, 1));
    assert.equal(shown.line,
        'QVZSETUP.DAT was not imported: the file is far larger than a setup file');
    assert.equal(shown.asking, false);
    assert.match(await b.page.evaluate(() => document.getElementById('messages').textContent),
        /QVZSETUP\.DAT was not imported: the file is far larger than a setup file/);
    await b.page.keyboard.press('Escape');
    await waitFor('the dialog closed', 5, async () => !(await dialog(b.page)).open);
    // The game goes on: level 1, and the mouse moves.
    await b.page.keyboard.press('5');
    await waitFor('level 1', 10,
        async () => (await pixels(b.page, 530, 300, 1, 1))[0] !== '#000000');
    const cell = async (i) => (await pixels(b.page, 80 + 15 * i, 12 + 15 * 15, 15, 15)).join();
    const mouse = await cell(15);
    await b.page.keyboard.press('ArrowRight');
    await waitFor('the mouse moved', 5, async () => (await cell(16)) === mouse);
    assert.ok((await exported(b)).equals(delivered), 'the browser\'s file changed');
  } finally {
    await b.context.close();
  }
  assert.deepEqual(problems, []);
});
