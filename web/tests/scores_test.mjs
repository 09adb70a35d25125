// The score server's pages in headless Chromium (tests/scores/e2e.sh runs it against a server it
// started, QVZ_SCORES_URL): the leaderboard shows its entries, a name a player typed as HTML
// shows as text, and the pages run under their Content-Security-Policy without a complaint. With
// QVZ_SCORES_SITE=1 the game's page under /play/ must start under its own policy too.
//
//   QVZ_SCORES_URL=http://127.0.0.1:8090 node --test tests/scores_test.mjs
import assert from 'node:assert/strict';
import {after, before, test} from 'node:test';

import {launch, waitFor} from './harness.mjs';

const server = process.env.QVZ_SCORES_URL;
let chromium;

before(async () => {
  assert.ok(server, 'QVZ_SCORES_URL names the server');
  chromium = await launch();
});
after(async () => {
  if (chromium) await chromium.close();
});

// A page of the browser that notes every policy violation and script error.
async function openPage() {
  const page = await chromium.browser.newPage();
  const problems = [];
  page.on('console', (m) => {
    if (m.type() === 'error' && !/favicon/.test(m.text())) problems.push(m.text());
  });
  page.on('pageerror', (e) => problems.push(String(e)));
  return {page, problems};
}

test('the leaderboard shows its entries, and a typed name as text', async () => {
  const {page, problems} = await openPage();
  await page.goto(server + '/', {waitUntil: 'load'});
  const rows = await page.$$eval('tbody tr', (trs) => trs.map((tr) =>
    Array.from(tr.cells, (td) => td.textContent)));
  assert.ok(rows.length >= 2, `entries shown: ${JSON.stringify(rows)}`);
  assert.deepEqual(rows.map((r) => r[0]), rows.map((_, i) => String(i + 1)));
  const scores = rows.map((r) => Number(r[2]));
  assert.deepEqual(scores, [...scores].sort((a, b) => b - a), 'best first');
  assert.ok(rows.some((r) => r[1] === '<b>x</b>'), 'the name shown as typed');
  assert.equal(await page.$$eval('tbody b', (b) => b.length), 0, 'no element made of a name');
  assert.ok(rows.every((r) => r[6] === 'watch'));
  await page.click('tbody tr a');
  await page.waitForSelector('dl');
  assert.match(await page.$eval('dl', (d) => d.textContent), /Score/);
  assert.deepEqual(problems, []);
  await page.close();
});

test('the game page starts under the site policy', {skip: process.env.QVZ_SCORES_SITE !== '1'},
    async () => {
      const {page, problems} = await openPage();
      await page.goto(server + '/play/', {waitUntil: 'load'});
      await waitFor('the game runs', 30, () =>
        page.evaluate(() => document.body.classList.contains('running')));
      assert.deepEqual(problems, []);
      await page.close();
    });
