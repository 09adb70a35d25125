// What recording costs in the page (make web-bench runs it after web_bench.mjs): the page's
// main-thread CPU in play with and without the recording (window.qvzRecord = false), in turns,
// and the recording of a game of play as it grows: its records unpacked, which the page keeps in
// memory until the game ends, and the file, extrapolated to an hour. Figures in
// docs/performance.md.
//
//   WEB_RECORD_SECONDS=10  length of each CPU measurement
//   WEB_RECORD_ROUNDS=3    turns of each kind (the median is shown)
//   WEB_RECORD_GAME=60     seconds of the game whose recording is measured
import {ink, launch, serve, siteFolder, waitFor} from '../web/tests/harness.mjs';

const seconds = Number(process.env.WEB_RECORD_SECONDS || 10);
const rounds = Number(process.env.WEB_RECORD_ROUNDS || 3);
const gameSeconds = Number(process.env.WEB_RECORD_GAME || 60);
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const menuShown = (page) => async () =>
  (await ink(page, 72, 144, 56, 16)) && !(await ink(page, 0, 0, 640, 16));

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// A page in play at speed 10 with sound on; `record` false plays without a recording.
async function playing(browser, url, record) {
  const page = await browser.newPage();
  await page.evaluateOnNewDocument((record) => {
    window.qvzRecord = record;
  }, record);
  await page.goto(url);
  await waitFor('the options menu', 20, menuShown(page));
  await page.keyboard.press('4');
  await pause(300);
  await page.keyboard.press('5');
  await pause(3000);
  return page;
}

// Percent of one core the page's main thread was busy over `seconds`, an arrow key every 0.3 s.
async function busy(page) {
  const before = await page.metrics();
  const start = performance.now();
  const arrows = ['ArrowUp', 'ArrowLeft', 'ArrowDown', 'ArrowRight'];
  for (let i = 0; performance.now() - start < seconds * 1000; ++i) {
    await page.keyboard.press(arrows[(i >> 2) % 4]);
    await pause(300);
  }
  const after = await page.metrics();
  return (100 * (after.TaskDuration - before.TaskDuration)) / ((performance.now() - start) / 1000);
}

const server = await serve(siteFolder());
const chromium = await launch();
const figures = {with: [], without: []};
try {
  for (let round = 0; round < rounds; ++round) {
    for (const record of [true, false]) {
      const page = await playing(chromium.browser, server.url, record);
      figures[record ? 'with' : 'without'].push(await busy(page));
      await page.close();
    }
  }
  // A game of `gameSeconds`, an arrow key every 0.3 s, ended by Alt+X.
  const page = await playing(chromium.browser, server.url, true);
  const start = performance.now();
  const arrows = ['ArrowUp', 'ArrowLeft', 'ArrowDown', 'ArrowRight'];
  for (let i = 0; performance.now() - start < gameSeconds * 1000; ++i) {
    await page.keyboard.press(arrows[(i >> 2) % 4]);
    await pause(300);
  }
  await page.keyboard.down('Alt');
  await page.keyboard.press('KeyX');
  await page.keyboard.up('Alt');
  await waitFor('the recording', 20, async () => page.evaluate(() =>
    window.qvz.recording !== null && window.qvz.recording.seconds > 0));
  const made = await page.evaluate(() => {
    const r = window.qvz.recording;
    const b = r.bytes;
    return {file: b.length, records: b[8] | b[9] << 8 | b[10] << 16 | b[11] * 16777216,
      seconds: r.seconds};
  });
  figures.game = made;
} finally {
  await chromium.close();
  await server.close();
}

const kb = (bytes) => (bytes / 1024).toFixed(1) + ' KB';
const withCpu = median(figures.with);
const withoutCpu = median(figures.without);
const perHour = (bytes) => (bytes / figures.game.seconds) * 3600;
const rows = [
  [`main thread in play, recorded (median of ${rounds}, ${seconds} s)`, withCpu.toFixed(2) + ' %'],
  [`main thread in play, not recorded (median of ${rounds}, ${seconds} s)`,
    withoutCpu.toFixed(2) + ' %'],
  ['recording\'s cost, relative', (100 * (withCpu / withoutCpu - 1)).toFixed(1) + ' %'],
  [`records of a ${figures.game.seconds.toFixed(0)} s game, unpacked (in memory)`,
    kb(figures.game.records)],
  [`its file`, kb(figures.game.file)],
  ['records of an hour, unpacked (extrapolated)', kb(perHour(figures.game.records))],
  ['file of an hour (extrapolated)', kb(perHour(figures.game.file))],
];
const width = Math.max(...rows.map((r) => r[0].length));
for (const [name, value] of rows) console.log(`${name.padEnd(width)}  ${value.padStart(10)}`);
