// What the browser test and the benchmark share: a static server for the built site on a
// loopback port (and the project's own, which sends it compressed), headless Chromium started as
// this machine needs it, and reading the canvas.
import {spawn} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
};

// Serves `root` on 127.0.0.1 at a free port; answers {url, close}.
export async function serve(root) {
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const file = path.join(root, path.normalize(name === '/' ? '/index.html' : name));
    if (!file.startsWith(root) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, {
      'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
      'Cache-Control': 'no-store',
    });
    fs.createReadStream(file).pipe(res);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const {port} = server.address();
  return {
    url: `http://127.0.0.1:${port}/`,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

// Serves `root` with the project's own server (web/serve.py, what `make serve-web` runs: the
// compressed copies and the cache headers) on a free loopback port; answers {url, close}.
export async function serveCompressed(root) {
  const here = path.dirname(new URL(import.meta.url).pathname);
  const server = spawn('python3', [path.join(here, '..', 'serve.py'), '--port', '0', root],
      {stdio: ['ignore', 'pipe', 'inherit']});
  const url = await new Promise((resolve, reject) => {
    let text = '';
    server.stdout.on('data', (chunk) => {
      text += chunk;
      const found = /http:\/\/[^/\s]+\//.exec(text);
      if (found) resolve(found[0]);
    });
    server.on('exit', (code) => reject(new Error(`serve.py ended (${code}) before serving`)));
  });
  return {
    url,
    close: () => new Promise((resolve) => {
      if (server.exitCode !== null || server.signalCode !== null) return resolve();
      server.on('exit', resolve);
      server.kill();
    }),
  };
}

// Headless Chromium with a fresh profile, kept off the network: this machine has none, and
// without these switches Chromium keeps trying.
export async function launch(extraArgs = []) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'qvz-chromium-'));
  const browser = await puppeteer.launch({
    executablePath: process.env.QVZ_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    userDataDir: profile,
    args: [
      '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--autoplay-policy=user-gesture-required', ...extraArgs,
    ],
  });
  const close = async () => {
    await browser.close();
    fs.rmSync(profile, {recursive: true, force: true});
  };
  return {browser, profile, close};
}

// The site built by `make web`: build-web/site unless QVZ_SITE names another.
export function siteFolder() {
  const here = path.dirname(new URL(import.meta.url).pathname);
  return path.resolve(process.env.QVZ_SITE || path.join(here, '..', '..', 'build-web', 'site'));
}

// Pixels of a rectangle of the canvas, as '#rrggbb' strings row by row.
export async function pixels(page, x, y, w, h) {
  return page.evaluate((x, y, w, h) => {
    const c = document.getElementById('screen');
    const data = c.getContext('2d').getImageData(x, y, w, h).data;
    const out = [];
    for (let i = 0; i < data.length; i += 4) {
      out.push('#' + [data[i], data[i + 1], data[i + 2]]
          .map((v) => v.toString(16).padStart(2, '0')).join(''));
    }
    return out;
  }, x, y, w, h);
}

// Whether any pixel of the rectangle is not black.
export async function ink(page, x, y, w, h) {
  return (await pixels(page, x, y, w, h)).some((p) => p !== '#000000');
}

// Waits until `check` (async, on the page) holds, or fails after `seconds`.
export async function waitFor(what, seconds, check) {
  const end = Date.now() + seconds * 1000;
  for (;;) {
    if (await check()) return;
    if (Date.now() > end) throw new Error(`${what}: not within ${seconds} s`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}
