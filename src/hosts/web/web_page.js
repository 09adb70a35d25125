// The page side of the browser back end, built into the module with --pre-js in this order:
// web_page.js (this file: the page's state, waiting and the clock, what the game writes and
// prints, the end), web_display.js (the screen and the layout), web_keyboard.js (keys),
// web_sound.js (Web Audio), web_touch.js (the touch pad and typed lines), web_storage.js (the
// setup file's folder), web_recordings.js (what a run is, the recordings and their packing),
// web_games.js ("My games", the end of a game), web_watch.js (watching a recording) and
// web_loading.js (the download). Each adds to QvzPage; the game's side
// calls in through library_qvz.js.
//
// While the page is hidden (another tab, a minimised window, a phone's locked screen) the machine
// is suspended as a PC is: its clock and its sound stop, and the game goes on where it was when
// the page is shown again. The game never sees it.
var QvzPage = (function () {
  'use strict';
  const page = {
    keys: [],
    // Moments since navigation, in milliseconds: the first frame, the first options menu shown.
    times: {},
    marks: {},
    printed: [],
    sound: {buffers: 0, peak: 0, kept: null},
    screenshots: 0,
    status: null,
    filesStored: 0,
    // What the game reads as a typed line (QvzKeys.line).
    line: QvzKeys.line.NONE,
    // Milliseconds the page has been hidden in all, and since when it is hidden now (or -1).
    hiddenFor: 0,
    hiddenSince: -1,
    menuDrawn: false,
  };
  let wake = null;
  let timer = 0;
  let onReady = [];
  const onHidden = [];

  page.$ = function (id) {
    return document.getElementById(id);
  };

  // Runs `part` once the page's elements are there (at once when they are).
  page.ready = function (part) {
    if (onReady === null) part();
    else onReady.push(part);
  };

  // Runs `change(hidden)` when the page is hidden or shown again.
  page.onHidden = function (change) {
    onHidden.push(change);
  };

  // --- Keys, waiting and the clock -------------------------------------------------------------

  // Hands a key press ([kind, code]) to the game and ends its wait.
  page.deliver = function (press) {
    page.keys.push(press);
    wakeUp();
  };

  function wakeUp() {
    if (wake) {
      const w = wake;
      wake = null;
      clearTimeout(timer);
      w();
    }
  }

  // The page's clock in milliseconds, less the time it was hidden.
  function shownClock() {
    const now = performance.now();
    return now - page.hiddenFor - (page.hiddenSince >= 0 ? now - page.hiddenSince : 0);
  }

  // The machine's clock runs at `rate` times the page's (a recording watched faster; 0 stands it
  // still) from `rateBase` at the page's `rateSince`.
  page.rate = 1;
  let rateBase = 0;
  let rateSince = 0;
  page.clock = function () {
    return rateBase + (shownClock() - rateSince) * page.rate;
  };

  page.setRate = function (rate) {
    rateBase = page.clock();
    rateSince = shownClock();
    page.rate = rate;
    wakeUp();
  };

  // When the game last had the thread back from the browser.
  let resumed = performance.now();
  // Whether a watched recording has kept the thread for a while: the browser has shown nothing
  // since. A game played waits at every tick, and its saves hold the other tabs' lock meanwhile.
  page.busy = function () {
    return page.watching && performance.now() - resumed > 50 ? 1 : 0;
  };

  // Waits `ms` milliseconds of the machine's clock, or until a key press arrives. While the page
  // is hidden (or the clock stands still) the wait lasts until the page is shown again.
  page.sleep = function (ms, wakeUpGame) {
    if (page.keys.length > 0) {
      wakeUpGame();
      return;
    }
    wake = function () {
      resumed = performance.now();
      wakeUpGame();
    };
    if (page.hiddenSince >= 0 || page.rate === 0) return;
    timer = setTimeout(function () {
      const w = wake;
      wake = null;
      w();
    }, ms / page.rate);
  };

  // A dialog of the page over the game suspends the machine as a hidden page does.
  let suspended = 0;
  page.suspend = function (on) {
    suspended += on ? 1 : -1;
    visibilityChanged();
  };

  function visibilityChanged() {
    const hidden = document.visibilityState === 'hidden' || suspended > 0;
    if (hidden === (page.hiddenSince >= 0)) return;
    if (hidden) {
      page.hiddenSince = performance.now();
      if (wake) clearTimeout(timer);
    } else {
      page.hiddenFor += performance.now() - page.hiddenSince;
      page.hiddenSince = -1;
    }
    for (const change of onHidden) change(hidden);
    // The wait that was cut short goes on with the time it has left.
    if (!hidden) wakeUp();
  }

  page.mark = function (what) {
    page.marks[what] = (page.marks[what] || 0) + 1;
    if (what === 'menu') page.menuDrawn = true;
  };

  // --- Terminal, printer, end ------------------------------------------------------------------

  page.terminal = function (text) {
    console.log('qvz: ' + text);
    const box = page.$('messages');
    if (box) box.textContent = (box.textContent + text).split('\n').slice(-3).join('\n');
  };

  // The page goes to the print dialog laid out as the printer build lays it out: plain text from
  // the top left, ten characters to the inch, six lines to the inch.
  page.print = function (text) {
    page.printed.push(text);
    page.$('printout').textContent = text;
    window.print();
  };

  page.ended = function (status) {
    page.status = status;
    document.body.classList.add('ended');
  };

  // A new page, and a new game: whatever the page watched is not watched again.
  page.restart = function () {
    if (location.search) location.href = location.pathname;
    else location.reload();
  };

  // --- Start -----------------------------------------------------------------------------------

  function setUp() {
    document.addEventListener('visibilitychange', visibilityChanged);
    visibilityChanged();
    document.addEventListener('click', function (e) {
      if (page.status !== null && !e.target.closest('button, a, input, #games, dialog')) page.restart();
    });
    // A test may ask for every sample played.
    if (window.qvzKeepSound) page.sound.kept = [];
    const parts = onReady;
    onReady = null;
    for (const part of parts) part();
  }

  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', setUp);
  } else {
    setUp();
  }
  window.qvz = page;
  return page;
})();
