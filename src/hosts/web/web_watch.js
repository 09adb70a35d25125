// Watching a recording (built into the module with --pre-js, after web_games.js): the controls
// that pace it (pause, 1x, 2x, 4x, 8x and "to the end", which set the rate of the machine's clock
// the replay keeps pace with) and the bar that shows where in the game it is. The sound plays at
// 1x only. A replay never writes the browser's setup file: its files are the recording's.
(function (page) {
  'use strict';
  // "To the end": the clock runs so fast that the replay never waits for it; the page still shows
  // a picture now and then (qvz_busy).
  const TO_THE_END = 1e6;
  const SPEEDS = [['1x', 1], ['2x', 2], ['4x', 4], ['8x', 8], ['To the end', TO_THE_END]];
  let speed = 1;
  let paused = false;

  if (!page.watching) return;

  // No sound but at the recorded pace: faster, it could not keep up with the pictures.
  const audioAhead = page.audioAhead;
  page.audioAhead = function () {
    return page.rate === 1 ? audioAhead() : -1;
  };

  function pace() {
    page.setRate(paused ? 0 : speed);
    for (const b of page.$('speeds').querySelectorAll('button')) {
      b.setAttribute('aria-pressed', String(Number(b.dataset.speed) === speed));
    }
    page.$('pause-watch').setAttribute('aria-pressed', String(paused));
    page.$('pause-watch').textContent = paused ? 'Go on' : 'Pause';
  }

  // The bar: level, score and the time of the recording watched so far.
  function showPlace() {
    const place = page.$('place');
    if (page.status !== null) {
      clearInterval(ticker);
      place.textContent = 'The recording has ended.';
      return;
    }
    // The game's own numbers, read while it waits (before it runs, there are none).
    if (typeof _qvz_shown_level !== 'function') return;
    place.textContent = 'level ' + _qvz_shown_level() + ' · score ' + _qvz_shown_score() + ' · ' +
        page.minutes(page.clock() / 1000);
  }
  let ticker = 0;

  page.ready(function () {
    document.body.classList.add('watching');
    page.$('watch-name').textContent = 'Watching ' + page.watching.name;
    const speeds = page.$('speeds');
    for (const entry of SPEEDS) {
      const b = document.createElement('button');
      b.type = 'button';
      b.textContent = entry[0];
      b.dataset.speed = String(entry[1]);
      b.addEventListener('click', function () {
        speed = entry[1];
        paused = false;
        pace();
      });
      speeds.appendChild(b);
    }
    page.$('pause-watch').addEventListener('click', function () {
      paused = !paused;
      pace();
    });
    pace();
    ticker = setInterval(showPlace, 250);
  });
})(QvzPage);
