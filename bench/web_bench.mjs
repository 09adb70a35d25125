// The browser build's budgets (docs/performance.md), measured in headless Chromium on this
// machine: what a player downloads (the module and its script, gzipped, and a whole first visit
// through `make serve-web`'s server), how soon the options menu is on the canvas after navigation, and how much CPU the page takes while it waits in the
// menu (and, for comparison, while it plays). A benchmark, not a test: it prints the figures beside their budgets and fails only when
// it cannot measure. Needs `make web` first (the site in build-web/site, or QVZ_SITE).
//   WEB_BENCH_STARTS=5    page loads timed, each in a fresh browser profile
//   WEB_BENCH_SECONDS=10  length of each CPU measurement (menu, then play)
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

import {ink, launch, serve, serveCompressed, siteFolder, waitFor} from '../web/tests/harness.mjs';

const starts = Number(process.env.WEB_BENCH_STARTS || 5);
const seconds = Number(process.env.WEB_BENCH_SECONDS || 10);
const site = siteFolder();

function gzipped(name) {
  return zlib.gzipSync(fs.readFileSync(path.join(site, name)), {level: 9}).length;
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

// CPU seconds of a process and all its descendants, from /proc.
function treeCpuSeconds(pid) {
  const tick = 100;  // USER_HZ on Linux
  let total = 0;
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const parent = Number(fields[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push({pid: Number(entry), cpu: (Number(fields[11]) + Number(fields[12])) / tick});
    } catch {
      // The process ended while being read.
    }
  }
  const walk = (p) => {
    for (const child of children.get(p) || []) {
      total += child.cpu;
      walk(child.pid);
    }
  };
  walk(pid);
  return total;
}

// Percent of one core over `seconds`: the page's main thread (all its tasks, and its script),
// and every process of the browser.
async function cpu(page, pid) {
  const before = await page.metrics();
  const treeBefore = treeCpuSeconds(pid);
  const wallBefore = performance.now();
  await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
  const after = await page.metrics();
  const treeAfter = treeCpuSeconds(pid);
  const wall = (performance.now() - wallBefore) / 1000;
  return {
    task: (100 * (after.TaskDuration - before.TaskDuration)) / wall,
    script: (100 * (after.ScriptDuration - before.ScriptDuration)) / wall,
    browser: (100 * (treeAfter - treeBefore)) / wall,
  };
}

const menuShown = (page) => async () =>
  (await ink(page, 72, 144, 56, 16)) && !(await ink(page, 0, 0, 640, 16));

// Bytes on the wire of a first visit (a fresh profile) through web/serve.py, until the options
// menu is shown: every file, with its headers.
async function firstVisit() {
  const compressed = await serveCompressed(site);
  const chromium = await launch();
  try {
    const page = await chromium.browser.newPage();
    const cdp = await page.createCDPSession();
    await cdp.send('Network.enable');
    let bytes = 0;
    cdp.on('Network.loadingFinished', (e) => {
      bytes += e.encodedDataLength;
    });
    await page.goto(compressed.url);
    await waitFor('the options menu', 10, menuShown(page));
    return bytes;
  } finally {
    await chromium.close();
    await compressed.close();
  }
}

const server = await serve(site);
const figures = {};
try {
  figures.wasmGzip = gzipped('qvz.wasm');
  figures.scriptGzip = gzipped('qvz.js');
  figures.pageGzip = gzipped('index.html');
  figures.firstVisit = await firstVisit();

  // First menu frame: each start in a fresh profile, so nothing comes from a cache.
  const firstFrames = [];
  for (let run = 0; run < starts; ++run) {
    const chromium = await launch();
    try {
      const page = await chromium.browser.newPage();
      await page.setViewport({width: 1400, height: 1100});
      await page.goto(server.url);
      await waitFor('the options menu', 10,
          () => page.evaluate(() => window.qvz && window.qvz.times.menuFrame !== undefined));
      await waitFor('the options menu on the canvas', 10, menuShown(page));
      firstFrames.push(await page.evaluate(() => window.qvz.times.menuFrame));
    } finally {
      await chromium.close();
    }
  }
  figures.menuFrameMedian = median(firstFrames);
  figures.menuFrameMax = Math.max(...firstFrames);

  // Idle CPU: the page waits in the options menu (the mouse steps once a second).
  const chromium = await launch();
  try {
    const page = await chromium.browser.newPage();
    await page.setViewport({width: 1400, height: 1100});
    await page.goto(server.url);
    await waitFor('the options menu', 10, menuShown(page));
    await new Promise((resolve) => setTimeout(resolve, 2000));
    const idle = await cpu(page, chromium.browser.process().pid);
    figures.idleTaskPercent = idle.task;
    figures.idleScriptPercent = idle.script;
    figures.idleBrowserPercent = idle.browser;
    // Play at speed 10 with sound on: the cats come in and move, the level's tunes play.
    await page.keyboard.press('4');
    await new Promise((resolve) => setTimeout(resolve, 300));
    await page.keyboard.press('5');
    await new Promise((resolve) => setTimeout(resolve, 3000));
    const play = await cpu(page, chromium.browser.process().pid);
    figures.playTaskPercent = play.task;
    figures.playBrowserPercent = play.browser;
  } finally {
    await chromium.close();
  }
} finally {
  await server.close();
}

const kb = (bytes) => (bytes / 1024).toFixed(1) + ' KB';
const rows = [
  ['module (qvz.wasm), gzipped', kb(figures.wasmGzip), ''],
  ['script (qvz.js), gzipped', kb(figures.scriptGzip), ''],
  ['module + script, gzipped', kb(figures.wasmGzip + figures.scriptGzip), '<= 250 KB'],
  ['page (index.html), gzipped', kb(figures.pageGzip), ''],
  ['a first visit through web/serve.py, on the wire', kb(figures.firstVisit), '<= 250 KB'],
  [`first menu frame after navigation, median of ${starts}`, figures.menuFrameMedian.toFixed(0) + ' ms', '<= 1000 ms'],
  [`first menu frame after navigation, slowest of ${starts}`, figures.menuFrameMax.toFixed(0) + ' ms', ''],
  [`page's main thread busy in the menu, ${seconds} s`, figures.idleTaskPercent.toFixed(2) + ' %', '<= 1 %'],
  ['  of which script', figures.idleScriptPercent.toFixed(2) + ' %', ''],
  ['all Chromium processes in the menu', figures.idleBrowserPercent.toFixed(2) + ' %', ''],
  [`page's main thread busy in play, speed 10, sound on, ${seconds} s`, figures.playTaskPercent.toFixed(2) + ' %', ''],
  ['all Chromium processes in play', figures.playBrowserPercent.toFixed(2) + ' %', ''],
];
const width = Math.max(...rows.map((r) => r[0].length));
for (const [name, value, budget] of rows) {
  console.log(`${name.padEnd(width)}  ${value.padStart(10)}  ${budget}`);
}
const over = [];
if (figures.wasmGzip + figures.scriptGzip > 250 * 1024) over.push('download size');
if (figures.firstVisit > 250 * 1024) over.push('first visit');
if (figures.menuFrameMedian > 1000) over.push('first menu frame');
if (figures.idleTaskPercent > 1) over.push('idle CPU');
console.log(over.length ? `over budget: ${over.join(', ')}` : 'all within budget');
