// Recordings in the browser build, in headless Chromium: the recorded games of tests/replays
// watched in the page end as recorded; a game played in the page (sound on, a level set up, the
// mouse steered to a catch, F1 and a high score entered) replays on the desktop build to the
// score the page showed, is kept under "My games" and offered for download and for the
// leaderboard; records the page cannot use
// are set aside; damaged recordings are refused with their line and the page still plays. Needs
// `make web` and the desktop build (build/qvz, or QVZ_DESKTOP).
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import {after, before, test} from 'node:test';

import {ink, launch, siteFolder, waitFor} from './harness.mjs';

const here = path.dirname(new URL(import.meta.url).pathname);
const REPLAYS = path.join(here, '..', '..', 'tests', 'replays');
const DESKTOP = process.env.QVZ_DESKTOP || path.join(here, '..', '..', 'build', 'qvz');

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const menuShown = (p) => async () =>
  (await ink(p, 72, 144, 56, 16)) && !(await ink(p, 0, 0, 640, 16));

// The site, the kept recordings under /replays/, and a score server's API at /api/games that
// answers as qvz-scores does; config.json as `config` says.
let config = {scoreServer: ''};
const submitted = [];
let server;
let url;
let chromium;

function answer(req, res) {
  const name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
  if (req.method === 'POST' && name === '/api/games') {
    const parts = [];
    req.on('data', (part) => parts.push(part));
    req.on('end', () => {
      submitted.push({query: new URL(req.url, 'http://x').searchParams, body: Buffer.concat(parts)});
      res.writeHead(202, {'Content-Type': 'application/json'});
      res.end(JSON.stringify({id: 7, state: 'queued'}));
    });
    return;
  }
  if (name === '/config.json') {
    res.writeHead(200, {'Content-Type': 'application/json', 'Cache-Control': 'no-store'});
    res.end(JSON.stringify(config));
    return;
  }
  const file = name.startsWith('/replays/') ? path.join(REPLAYS, path.basename(name)) :
      path.join(siteFolder(), path.normalize(name === '/' ? '/index.html' : name));
  if (!fs.existsSync(file) || !fs.statSync(file).isFile()) {
    res.writeHead(404);
    res.end();
    return;
  }
  const types = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm'};
  res.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream',
    'Cache-Control': 'no-store'});
  fs.createReadStream(file).pipe(res);
}

before(async () => {
  server = http.createServer(answer);
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  url = `http://127.0.0.1:${server.address().port}/`;
  chromium = await launch();
});

after(async () => {
  await chromium.close();
  await new Promise((resolve) => server.close(resolve));
});

async function openPage(search = '', prepare = null) {
  const p = await chromium.browser.newPage();
  await p.setViewport({width: 1280, height: 900});
  if (prepare) await p.evaluateOnNewDocument(prepare);
  await p.goto(url + search);
  return p;
}

const said = (p) => p.evaluate(() => document.getElementById('messages').textContent);
const ended = (p) => async () => p.evaluate(() => window.qvz.status !== null);

// Watches the page's recording to its end as fast as it goes; answers the line it ends with.
async function watchToTheEnd(p, seconds) {
  await waitFor('the watch controls', 10, async () => p.evaluate(() =>
    document.querySelectorAll('#speeds button').length === 5));
  await p.click('#speeds button:last-child');
  await waitFor('the end of the replay', seconds, ended(p));
  return said(p);
}

test('the recorded games of tests/replays, watched in the page, end as recorded', async () => {
  for (const name of fs.readdirSync(REPLAYS).filter((n) => n.endsWith('.qvzrec'))) {
    const p = await openPage('?watch=replays/' + name);
    const line = await watchToTheEnd(p, 120);
    assert.match(line, /ended as recorded/, name);
    // A replay never writes the browser's setup file.
    assert.equal(await p.evaluate(() => window.qvz.filesStored), 0, name);
    await p.close();
  }
});

// The field as the page shows it: field[x][y] for x and y 1 to 29 (CellContent's numbers).
const EMPTY = 0;
const BLOCK = 1;
const MOUSE = 2;
const CAT = 3;
const CHEESE = 4;
const readField = (p) => p.evaluate(() => Array.from({length: 31}, (_, x) =>
  Array.from({length: 31}, (__, y) => _qvz_shown_cell(x, y))));
const ARROWS = [['ArrowRight', 1, 0], ['ArrowUp', 0, -1], ['ArrowLeft', -1, 0],
  ['ArrowDown', 0, 1]];
const onField = (v) => v >= 1 && v <= 29;

function mouseOf(field) {
  for (let x = 1; x <= 29; ++x) {
    for (let y = 1; y <= 29; ++y) if (field[x][y] === MOUSE) return [x, y];
  }
  return null;
}

// Whether the mouse at (x, y) can move by (dx, dy) on `field`: into an empty cell or cheese, or
// pushing a row of blocks that ends in one of those, or in a cat with room behind it.
function canMove(field, x, y, dx, dy) {
  const tx = x + dx;
  const ty = y + dy;
  if (!onField(tx) || !onField(ty)) return false;
  if (field[tx][ty] === EMPTY || field[tx][ty] === CHEESE) return true;
  if (field[tx][ty] !== BLOCK) return false;
  let px = tx;
  let py = ty;
  while (field[px][py] === BLOCK && onField(px + dx) && onField(py + dy)) {
    px += dx;
    py += dy;
  }
  if (field[px][py] === EMPTY || field[px][py] === CHEESE) return true;
  return field[px][py] === CAT && px >= 2 && px <= 28 && py >= 2 && py <= 28 &&
      field[px + dx][py + dy] === EMPTY;
}

// The arrow that takes the mouse a step along the shortest way to a cell next to a cat, as far as
// the field shows now (the way is looked for again after every step, since pushes change it);
// else any arrow that moves the mouse; else any arrow.
function nextArrow(field) {
  const at = mouseOf(field);
  const any = () => Math.floor(Math.random() * ARROWS.length);
  if (!at) return any();
  const nearCat = (x, y) => {
    for (let cx = x - 1; cx <= x + 1; ++cx) {
      for (let cy = y - 1; cy <= y + 1; ++cy) {
        if (onField(cx) && onField(cy) && field[cx][cy] === CAT) return true;
      }
    }
    return false;
  };
  const first = new Map([[at.join(), -1]]);
  const queue = [at];
  while (queue.length > 0) {
    const [x, y] = queue.shift();
    const order = [0, 1, 2, 3].sort(() => Math.random() - 0.5);
    for (const d of order) {
      const [, dx, dy] = ARROWS[d];
      const key = [x + dx, y + dy].join();
      if (first.has(key) || !canMove(field, x, y, dx, dy)) continue;
      const arrow = first.get([x, y].join()) === -1 ? d : first.get([x, y].join());
      if (nearCat(x + dx, y + dy)) return arrow;
      first.set(key, arrow);
      queue.push([x + dx, y + dy]);
    }
  }
  const moving = [0, 1, 2, 3].filter((d) => canMove(field, at[0], at[1], ARROWS[d][1],
      ARROWS[d][2]));
  return moving.length > 0 ? moving[Math.floor(Math.random() * moving.length)] : any();
}

const catches = (p) => p.evaluate(() => _qvz_shown_lives_lost() + _qvz_shown_cats_trapped());

// Steers the mouse to the cats until one catches it or is trapped: answers the moves it took.
// Each move waits until the mouse has stepped (or a while, for a move the field refused).
async function playToACatch(p, most) {
  for (let moves = 0; moves < most; ++moves) {
    if (await catches(p) > 0) return moves;
    const field = await readField(p);
    const from = mouseOf(field);
    await p.keyboard.press(ARROWS[nextArrow(field)][0]);
    const started = Date.now();
    while (Date.now() - started < 1000) {
      await pause(20);
      const now = await p.evaluate((x, y) => _qvz_shown_cell(x, y), ...(from || [0, 0]));
      if (now !== MOUSE) break;
    }
  }
  assert.fail(`no catch in ${most} moves`);
}

// The game of this test, kept as tests/replays/page-game.qvzrec is made:
//   QVZ_KEEP_PAGE_GAME=../tests/replays/page-game.qvzrec node --test tests/recording_test.mjs
test('a game played in the page replays on the desktop to the score the page showed', async () => {
  config = {scoreServer: '/'};
  const p = await openPage();
  await waitFor('the options menu', 20, menuShown(p));
  // The tab's copy of the high-score table has its fifth score lowered, so that any score earns
  // a place in it.
  await p.evaluate(() => {
    const bytes = FS.readFile('/qvz/QVZSETUP.DAT');
    new DataView(bytes.buffer, bytes.byteOffset).setInt16(1910 + 25, -100, true);
    FS.writeFile('/qvz/QVZSETUP.DAT', bytes);
  });
  await p.keyboard.press('4');  // sound on
  await pause(1500);
  await p.keyboard.press('5');  // play: level 1 is set up
  await waitFor('level 1', 20, async () => (await readField(p))[15][15] === MOUSE);
  const moves = await playToACatch(p, 3000);
  assert.ok(await catches(p) > 0);
  const caught = await p.evaluate(() => _qvz_shown_lives_lost());
  // F1 ends the game: the name and a comment entered into the high-score table.
  await p.keyboard.press('F1');
  await waitFor('the name prompt', 20, () => p.evaluate(() => window.qvz.line === 2));
  const score = await p.evaluate(() => _qvz_shown_score());
  await p.keyboard.type('Page Player');
  await p.keyboard.press('Enter');
  await waitFor('the comment prompt', 20, () => ink(p, 120, 288, 200, 16));
  await waitFor('the comment read', 20, () => p.evaluate(() => window.qvz.line === 2));
  await p.keyboard.type('caught');
  await p.keyboard.press('Enter');
  // The table for ten seconds, GAME OVER, the end of the run.
  await waitFor('the recording offered', 60, async () => p.evaluate(() =>
    !document.getElementById('offer').hidden && !document.getElementById('leaderboard').hidden));
  const table = await p.evaluate(() =>
    String.fromCharCode(...FS.readFile('/qvz/QVZSETUP.DAT').subarray(1802, 1802 + 5 * 27)));
  assert.ok(table.includes('Page Player    caught    '), table);
  const game = await p.evaluate(() => {
    const r = window.qvz.recording;
    return {bytes: Array.from(r.bytes), level: r.level, score: r.score,
      name: window.qvz.recordingName(r.date), sound: window.qvz.sound.buffers};
  });
  assert.equal(game.score, score);
  assert.ok(game.level >= 1);
  console.log(`page game: ${moves} moves to a catch, ${caught} lives lost, score ${score}`);
  assert.ok(game.sound > 0, 'no sound was played');
  assert.match(game.name, /^qvz-\d{8}-\d{6}\.qvzrec$/);
  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'qvz-rec-')), game.name);
  fs.writeFileSync(file, Buffer.from(game.bytes));
  const replayed = spawnSync(DESKTOP, ['--replay', file, '--replay-fast'], {encoding: 'utf8'});
  assert.equal(replayed.status, 0, replayed.stderr);
  assert.match(replayed.stderr, new RegExp(`ended as recorded \\(score ${score}\\)`));
  if (process.env.QVZ_KEEP_PAGE_GAME) fs.copyFileSync(file, process.env.QVZ_KEEP_PAGE_GAME);

  // The leaderboard, when the player asks: the recording's bytes under the typed name.
  await p.type('#submit-name', 'Ada');
  await p.click('#submit');
  await waitFor('the link to the game', 10, async () => p.evaluate(() =>
    document.querySelector('#submitted a') !== null));
  assert.equal(submitted.length, 1);
  assert.equal(submitted[0].query.get('name'), 'Ada');
  assert.deepEqual([...submitted[0].body], game.bytes);
  assert.equal(await p.evaluate(() => document.querySelector('#submitted a').href), url + 'games/7');
  assert.equal(await p.evaluate(() => window.qvz.status), 0, 'typing the name started no game');

  // Kept under "My games", and watched from there to the same end.
  await waitFor('the game kept', 10, async () => p.evaluate(() =>
    window.qvz.games.list().then((l) => l.games.length >= 1)));
  await p.click('#my-games');
  await waitFor('the list', 10, async () => p.evaluate(() =>
    document.querySelectorAll('#game-list li').length >= 1));
  assert.match(await p.evaluate(() => document.querySelector('#game-list li').textContent),
      new RegExp(`level ${game.level} · score ${score} · \\d+:\\d\\d`));
  await Promise.all([p.waitForNavigation(),
    p.click('#game-list li:first-child button:last-child')]);
  assert.match(await watchToTheEnd(p, 60), new RegExp(`ended as recorded \\(score ${score}\\)`));
  await p.close();
  config = {scoreServer: ''};
});

test('"My games" keeps the last ten and sets aside records it cannot use', async () => {
  const p = await openPage('', () => {
    window.qvzRecord = false;
  });
  await waitFor('the options menu', 20, menuShown(p));
  const found = await p.evaluate(async () => {
    await window.qvz.games.list();
    await new Promise((resolve) => {
      const open = indexedDB.open('qvz-games', 1);
      open.onsuccess = () => {
        const t = open.result.transaction('games', 'readwrite');
        t.objectStore('games').clear();
        t.objectStore('games').put({date: 'yesterday', bytes: 'none'}, 1000000);
        t.oncomplete = () => {
          open.result.close();
          resolve();
        };
      };
    });
    for (let i = 0; i < 12; ++i) {
      await window.qvz.games.keep({date: new Date(2024, 0, 1, 0, 0, i), level: 1, score: i,
        seconds: 10, bytes: new Uint8Array([i])});
    }
    return window.qvz.games.list();
  });
  assert.equal(found.games.length, 10);
  assert.equal(found.aside, 1);
  assert.deepEqual(found.games.map((g) => g.score).slice(0, 3), [11, 10, 9]);
  await p.click('#my-games');
  await waitFor('the note', 5, async () => p.evaluate(() =>
    /cannot be used/.test(document.getElementById('games-note').textContent)));
  await p.close();
});

// A recording as format 2 lays it out, from its parts; the checksum made to match.
function recording(records, claim, version = '1.0.0') {
  const head = Buffer.alloc(13);
  head.write('QVZREC');
  head.writeUInt16LE(2, 6);
  head.writeUInt32LE(claim, 8);
  head[12] = version.length;
  const body = Buffer.concat([head, Buffer.from(version), records, Buffer.alloc(12)]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32LE(zlib.crc32 ? zlib.crc32(body) : crc32(body));
  return Buffer.concat([body, crc]);
}

function crc32(bytes) {
  let crc = ~0;
  for (const b of bytes) {
    crc ^= b;
    for (let k = 0; k < 8; ++k) crc = crc & 1 ? 0xEDB88320 ^ (crc >>> 1) : crc >>> 1;
  }
  return ~crc >>> 0;
}

test('damaged recordings are refused with their line, and the page still plays', async () => {
  const zeros = zlib.deflateSync(Buffer.alloc(1 << 20));
  const good = fs.readFileSync(path.join(REPLAYS, 'menus.qvzrec'));
  const flipped = Buffer.from(good);
  flipped[flipped.length >> 1] ^= 0x10;
  const cases = [
    ['text', Buffer.from('QVZSETUP'), 'is not a qvz recording'],
    ['one byte changed', flipped, 'is damaged or cut short'],
    ['a claim of 512 MiB', recording(zeros, 512 << 20), 'claims more records'],
    ['records far longer than claimed', recording(zeros, 1000), 'do not unpack'],
    ['records one byte longer than claimed', recording(zeros, (1 << 20) - 1), 'do not unpack'],
    ['records one byte shorter than claimed', recording(zeros, (1 << 20) + 1), 'do not unpack'],
    ['a byte after the packed records', recording(Buffer.concat([zeros, Buffer.from([0])]),
        1 << 20), 'do not unpack'],
    ['a cut stream', recording(zeros.subarray(0, zeros.length - 8), 1 << 20), 'do not unpack'],
    ['no zlib stream', recording(Buffer.from([1, 2, 3, 4, 5, 6]), 100), 'do not unpack'],
  ];
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'qvz-damaged-'));
  const p = await openPage();
  await waitFor('the options menu', 20, menuShown(p));
  for (const [what, bytes, says] of cases) {
    const file = path.join(folder, what.replace(/ /g, '-') + '.qvzrec');
    fs.writeFileSync(file, bytes);
    const picker = await p.$('#pick');
    await Promise.all([p.waitForNavigation(), picker.uploadFile(file)]);
    await waitFor(`${what}: refused`, 20, ended(p));
    const line = (await said(p)).trim();
    assert.ok(line.includes(says), `${what}: ${line}`);
    assert.equal(line.split('\n').length, 1, what);
    assert.ok(line.includes(path.basename(file)), `${what}: ${line}`);
  }
  // A recording from another site is not fetched.
  await p.goto(url + '?watch=' + encodeURIComponent('http://example.invalid/x.qvzrec'));
  await waitFor('refused', 20, ended(p));
  assert.match(await said(p), /is not on this site/);
  // Play again: a game, recorded as ever.
  await Promise.all([p.waitForNavigation(), p.click('#again')]);
  assert.equal(new URL(p.url()).search, '');
  await waitFor('the options menu', 20, menuShown(p));
  await p.close();
});
