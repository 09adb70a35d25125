// The page side of the browser back end (built into the module with --pre-js): the canvas, the
// keyboard, the touch pad, Web Audio, the print dialog, screenshots and the setup file's folder
// in the browser's database. The game's side calls in through library_qvz.js.
//
// The page shows the 640 x 480 screen at the largest whole scale that fits the window, with a
// line of key help under it. Every key the game uses is taken from the browser where it lets go
// of it; the keys browsers keep for themselves have second keys (Alt+letter), listed in the help.
var QvzPage = (function () {
  'use strict';
  const W = 640;
  const H = 480;
  // Kinds of the key presses handed to the game (web_page.h).
  const CHAR = 0;
  const CONTROL = 1;
  const EXTENDED = 2;
  const BREAK = 3;
  // PC scan codes.
  const F1 = 59;
  const F11 = 133;
  const F12 = 134;
  // The keypad with Num Lock off gives the PC's cursor and editing keys; keypad 5 gives nothing.
  const KEYPAD = {
    Numpad8: 72, Numpad2: 80, Numpad4: 75, Numpad6: 77, Numpad7: 71,
    Numpad9: 73, Numpad1: 79, Numpad3: 81, Numpad0: 82, NumpadDecimal: 83,
  };
  // The separate cursor and editing keys give the same scan codes as the keypad's.
  const CURSOR = {
    ArrowUp: 72, ArrowDown: 80, ArrowLeft: 75, ArrowRight: 77, Home: 71,
    PageUp: 73, End: 79, PageDown: 81, Insert: 82, Delete: 83,
  };
  const CONTROLS = {Enter: 13, NumpadEnter: 13, Backspace: 8, Escape: 27, Tab: 9};
  // Second keys for what browsers may keep (F1 help, F11 full screen, F12 developer tools) and
  // what many keyboards lack (Break).
  const SECOND = {
    KeyP: [EXTENDED, F12],  // pause
    KeyB: [EXTENDED, F11],  // boss key
    KeyQ: [EXTENDED, F1],   // quit
    KeyX: [BREAK, 0],       // Ctrl+Break
  };
  // Sound is handed to the browser a little ahead of when it is to be heard.
  const AUDIO_LEAD = 0.02;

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
  };
  let wake = null;
  let timer = 0;
  let canvas = null;
  let context = null;
  let image = null;
  let audio = null;
  let audioEnd = 0;
  let menuDrawn = false;
  let unlock = null;
  let shotSecond = '';
  let shotCount = 0;

  function $(id) {
    return document.getElementById(id);
  }

  // --- Keys ------------------------------------------------------------------------------------

  function codePoints(text) {
    return Array.from(text || '');
  }

  // The game's key press for a key event, or null for a key the game has no use for.
  function translate(e) {
    const ctrl = e.ctrlKey;
    const alt = e.altKey;
    const meta = e.metaKey;
    const altGraph = e.getModifierState && e.getModifierState('AltGraph');
    if (ctrl && (e.code === 'Pause' || e.code === 'ScrollLock' || e.key === 'Cancel')) {
      return [BREAK, 0];
    }
    if (alt && !ctrl && !meta && SECOND[e.code]) return SECOND[e.code];
    if (e.code in KEYPAD) {
      // Num Lock on: the keypad types its digits and point.
      if (/^[0-9]$/.test(e.key)) return [CHAR, e.key.charCodeAt(0)];
      if (e.code === 'NumpadDecimal' && (e.key === '.' || e.key === ',')) return [CHAR, 46];
      if (e.key === 'Unidentified' || e.key === 'Clear') return null;
      return [EXTENDED, KEYPAD[e.code]];
    }
    if (e.code in CURSOR) return [EXTENDED, CURSOR[e.code]];
    const f = /^F([0-9]+)$/.exec(e.code);
    if (f) {
      const n = Number(f[1]);
      if (n >= 1 && n <= 10) return [EXTENDED, F1 + n - 1];
      if (n === 11) return [EXTENDED, F11];
      if (n === 12) return [EXTENDED, F12];
      return null;
    }
    if (e.code in CONTROLS && !alt && !meta) return [CONTROL, CONTROLS[e.code]];
    // Ctrl with a letter types the letter's control character, as on the PC. Ctrl+Shift and the
    // other combinations stay the browser's.
    if (ctrl && !alt && !meta && !e.shiftKey && !altGraph) {
      const letter = /^[a-z]$/i.test(e.key) ? e.key.toLowerCase() :
          (/^Key[A-Z]$/.test(e.code) ? e.code.charAt(3).toLowerCase() : '');
      return letter ? [CONTROL, letter.charCodeAt(0) - 96] : null;
    }
    const chars = codePoints(e.key);
    if (chars.length === 1 && ((!ctrl && !alt && !meta) || altGraph)) {
      return [CHAR, chars[0].codePointAt(0)];
    }
    return null;
  }

  function deliver(press) {
    page.keys.push(press);
    if (wake) {
      const w = wake;
      wake = null;
      clearTimeout(timer);
      w();
    }
  }

  // The keys of the page itself: screenshot and full screen.
  function pageAction(e) {
    if (e.code === 'PrintScreen' || (e.altKey && !e.ctrlKey && e.code === 'KeyS')) {
      return screenshot;
    }
    if (e.altKey && (e.code === 'Enter' || e.code === 'NumpadEnter')) return toggleFullscreen;
    return null;
  }

  function onKeyDown(e) {
    startAudio();
    if (e.isComposing) return;
    if (page.status !== null) {
      e.preventDefault();
      if (!e.repeat) restart();
      return;
    }
    const action = pageAction(e);
    if (action) {
      e.preventDefault();
      if (!e.repeat) action();
      return;
    }
    const press = translate(e);
    if (!press) return;
    e.preventDefault();
    deliver(press);
  }

  // --- Display ---------------------------------------------------------------------------------

  // The largest whole scale, in device pixels, at which the screen and what stands under it fit
  // the window; a window too small even for scale 1 gets the screen shrunk to fit.
  function fit() {
    if (!canvas) return;
    const ratio = window.devicePixelRatio || 1;
    const bar = $('bar');
    const play = $('play');
    const below = $('stage').offsetHeight - play.offsetHeight + 8;
    const beside = play.offsetWidth - canvas.offsetWidth;
    const room = Math.min(((window.innerWidth - beside) * ratio) / W,
        ((window.innerHeight - below) * ratio) / H);
    const scale = room >= 1 ? Math.floor(room) : Math.max(room, 0.25);
    canvas.style.width = (W * scale) / ratio + 'px';
    canvas.style.height = (H * scale) / ratio + 'px';
    if (bar) {
      bar.style.width = Math.max(play.offsetWidth, 200) + 'px';
      // The help stays on one line: smaller type where the screen is narrow.
      for (const help of [$('help'), $('touch-help')]) {
        help.style.fontSize = '';
        let size = parseFloat(getComputedStyle(help).fontSize);
        while (help.scrollWidth > help.clientWidth && size > 6) {
          size -= 0.5;
          help.style.fontSize = size + 'px';
        }
      }
    }
  }

  page.openDisplay = function () {
    document.body.classList.add('running');
    fit();
  };

  page.present = function (ptr, x, y, w, h) {
    if (!context) return;
    if (!image || image.data.buffer !== HEAPU8.buffer || image.ptr !== ptr) {
      image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, ptr, W * H * 4), W, H);
      image.ptr = ptr;
    }
    context.putImageData(image, 0, 0, x, y, w, h);
    const now = performance.now();
    if (page.times.firstFrame === undefined) page.times.firstFrame = now;
    if (menuDrawn && page.times.menuFrame === undefined) page.times.menuFrame = now;
  };

  function toggleFullscreen() {
    const stage = $('stage');
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(function () {});
    } else if (stage.requestFullscreen) {
      stage.requestFullscreen().catch(function () {});
    }
  }

  // The screen as a PNG download, named as the desktop build names its screenshots.
  function screenshot() {
    if (!canvas) return;
    const d = new Date();
    const two = function (n) {
      return String(n).padStart(2, '0');
    };
    const second = '' + d.getFullYear() + two(d.getMonth() + 1) + two(d.getDate()) + '-' +
        two(d.getHours()) + two(d.getMinutes()) + two(d.getSeconds());
    shotCount = second === shotSecond ? shotCount + 1 : 1;
    shotSecond = second;
    const name = 'qvz-' + second + (shotCount > 1 ? '-' + shotCount : '') + '.png';
    canvas.toBlob(function (blob) {
      if (!blob) return;
      const link = document.createElement('a');
      link.href = URL.createObjectURL(blob);
      link.download = name;
      document.body.appendChild(link);
      link.click();
      link.remove();
      page.screenshots += 1;
      setTimeout(function () {
        URL.revokeObjectURL(link.href);
      }, 60000);
    }, 'image/png');
  }
  page.screenshot = screenshot;

  // --- Waiting ---------------------------------------------------------------------------------

  page.sleep = function (ms, wakeUp) {
    if (page.keys.length > 0) {
      wakeUp();
      return;
    }
    wake = wakeUp;
    timer = setTimeout(function () {
      wake = null;
      wakeUp();
    }, ms);
  };

  page.mark = function (what) {
    page.marks[what] = (page.marks[what] || 0) + 1;
    if (what === 'menu') menuDrawn = true;
  };

  // --- Sound -----------------------------------------------------------------------------------

  // Browsers play sound only after a key press or a click on the page.
  function startAudio() {
    if (!audio) {
      const Context = window.AudioContext || window.webkitAudioContext;
      if (!Context) return;
      try {
        audio = new Context();
      } catch (err) {
        return;
      }
    }
    if (audio.state !== 'running') audio.resume().catch(function () {});
  }

  page.audioState = function () {
    return audio ? audio.state : 'none';
  };

  page.audioAhead = function () {
    if (!audio || audio.state !== 'running') return -1;
    return Math.max(0, audioEnd - audio.currentTime);
  };

  page.audioPlay = function (samples, rate) {
    const buffer = audio.createBuffer(1, samples.length, rate);
    buffer.copyToChannel(samples, 0);
    const source = audio.createBufferSource();
    source.buffer = buffer;
    source.connect(audio.destination);
    const at = Math.max(audioEnd, audio.currentTime + AUDIO_LEAD);
    source.start(at);
    audioEnd = at + samples.length / rate;
    const sound = page.sound;
    sound.buffers += 1;
    for (let i = 0; i < samples.length; ++i) sound.peak = Math.max(sound.peak, Math.abs(samples[i]));
    if (sound.kept) sound.kept.push(Array.from(samples));
  };

  // --- Terminal, printer, end ------------------------------------------------------------------

  page.terminal = function (text) {
    console.log('qvz: ' + text);
    const box = $('messages');
    if (box) box.textContent = (box.textContent + text).split('\n').slice(-3).join('\n');
  };

  // The page goes to the print dialog laid out as the printer build lays it out: plain text from
  // the top left, ten characters to the inch, six lines to the inch.
  page.print = function (text) {
    page.printed.push(text);
    $('printout').textContent = text;
    window.print();
  };

  page.ended = function (status) {
    page.status = status;
    document.body.classList.add('ended');
    fit();
  };

  function restart() {
    location.reload();
  }

  // --- The setup file's folder -----------------------------------------------------------------

  // The game's files are the folder /qvz of the module's file system. The browser's database keeps
  // them a record a file, as the page has always kept them: the database '/qvz', its store
  // 'FILE_DATA', the path as key and {timestamp: Date, mode, contents: Uint8Array} as value. The
  // page copies the records in before the game starts and again as each change begins, under the
  // other tabs' lock (filesBegin); the change then stores the one file it made (filesEnd) and
  // gives the lock back. So a tab writes back only what it has just changed, on top of what the
  // database held a moment before, and a tab that only reads never writes at all.
  const FOLDER = '/qvz';
  const DATABASE = '/qvz';
  const DATABASE_VERSION = 21;
  const STORE = 'FILE_DATA';
  // A record of more bytes is no file of the game's (a save holds the file in the module's memory).
  const MOST_BYTES = 1 << 20;
  // The database answers within milliseconds; one that has not answered in this time counts as
  // unreachable, so that neither the page's start nor a save waits for it for good.
  const DATABASE_PATIENCE_MS = 10000;
  const S_IFMT = 0o170000;
  const S_IFREG = 0o100000;

  // Whether an opening of the database is still waiting for another page to let go of it: later
  // ones would only queue behind it.
  let held = false;

  // Runs `work(store)` in one transaction of `mode` and answers done(error) when it has completed.
  // Every failure (the database refused, held or silent, a transaction aborted) comes to `done`
  // as an error, never as an exception.
  function transact(mode, work, done) {
    let finished = false;
    let db = null;
    const finish = function (err) {
      if (finished) return;
      finished = true;
      clearTimeout(timer);
      if (db) db.close();
      done(err);
    };
    const timer = setTimeout(function () {
      finish(new Error('the database did not answer'));
    }, DATABASE_PATIENCE_MS);
    if (held) {
      finish(new Error('the database is held by another page'));
      return;
    }
    try {
      const open = indexedDB.open(DATABASE, DATABASE_VERSION);
      open.onupgradeneeded = function () {
        const store = open.result.objectStoreNames.contains(STORE) ?
            open.transaction.objectStore(STORE) : open.result.createObjectStore(STORE);
        if (!store.indexNames.contains('timestamp')) {
          store.createIndex('timestamp', 'timestamp', {unique: false});
        }
      };
      open.onerror = function (e) {
        e.preventDefault();
        held = false;
        finish(open.error || new Error('the database cannot be opened'));
      };
      // Another page holds the database at an older version and does not let go of it.
      open.onblocked = function () {
        held = true;
        finish(new Error('the database is held by another page'));
      };
      open.onsuccess = function () {
        held = false;
        if (finished) {
          open.result.close();
          return;
        }
        db = open.result;
        db.onversionchange = function () {
          db.close();
        };
        try {
          const t = db.transaction([STORE], mode);
          t.oncomplete = function () {
            finish(null);
          };
          t.onabort = function () {
            finish(t.error || new Error('the database did not take the change'));
          };
          work(t.objectStore(STORE));
        } catch (err) {
          finish(err);
        }
      };
    } catch (err) {
      finish(err);
    }
  }

  // Every record of the database as a Map from key to value, each read on its own: one that
  // cannot be read at all is there as undefined. Answers done(error, records).
  function readRecords(done) {
    const records = new Map();
    transact('readonly', function (store) {
      const keys = store.getAllKeys();
      keys.onsuccess = function () {
        for (const key of keys.result) {
          const get = store.get(key);
          get.onsuccess = function () {
            records.set(key, get.result);
          };
          get.onerror = function (e) {
            e.preventDefault();
            records.set(key, undefined);
          };
        }
      };
    }, function (err) {
      done(err, records);
    });
  }

  // The bytes of a record the page can use, a plain file of at most MOST_BYTES bytes; null for
  // any other.
  function contentsOf(record) {
    if (record === null || typeof record !== 'object') return null;
    // (The build's minifier drops destructuring: plain property reads.)
    const timestamp = record.timestamp;
    const mode = record.mode;
    const contents = record.contents;
    if (!(timestamp instanceof Date) || !Number.isFinite(timestamp.getTime())) return null;
    if (typeof mode !== 'number' || (mode & S_IFMT) !== S_IFREG) return null;
    if (!(contents instanceof Uint8Array) || contents.length > MOST_BYTES) return null;
    return contents;
  }

  // Copies into the folder the records the page can use. One it cannot use is set aside: it
  // stays in the database as it is, its file reads as empty (a short setup file reads as the
  // delivered one), and the first save stores a whole file in its place. Answers the names of the
  // records set aside.
  function bringIn(records) {
    const aside = [];
    records.forEach(function (record, key) {
      if (typeof key !== 'string' || !key.startsWith(FOLDER + '/')) return;
      const name = key.slice(FOLDER.length + 1);
      const plain = /^[^/\0]{1,255}$/.test(name) && name !== '.' && name !== '..';
      const contents = plain ? contentsOf(record) : null;
      try {
        if (plain) FS.writeFile(key, contents || new Uint8Array(0));
      } catch (err) {
        // A name the module's file system refuses: nothing of it in the folder.
      }
      if (!contents) aside.push(name);
    });
    return aside;
  }

  // The one line that says which records were set aside, when there are any.
  function sayAside(names) {
    if (names.length === 0) return;
    const shown = names.slice(0, 3).map(function (name) {
      return JSON.stringify(name.length > 40 ? name.slice(0, 40) + '...' : name).slice(1, -1);
    }).join(', ') + (names.length > 3 ? ' and ' + (names.length - 3) + ' more' : '');
    const line = 'qvz: this browser keeps ' + shown + ' in a form the game cannot use: the game ' +
        'starts from the delivered setup file, and the first save replaces it\n';
    if (document.readyState === 'loading') {
      document.addEventListener('DOMContentLoaded', function () {
        page.terminal(line);
      });
    } else {
      page.terminal(line);
    }
  }

  // Before the game starts: the folder, filled from the database. A database that cannot be
  // reached leaves it empty; the game then says so at its first save.
  function mountFiles() {
    FS.mkdir(FOLDER);
    addRunDependency('qvz-files');
    readRecords(function (err, records) {
      try {
        if (!err) sayAside(bringIn(records));
      } finally {
        removeRunDependency('qvz-files');
      }
    });
  }

  // Takes the other tabs' turn and brings in what the database holds now; done(0), or done(-1)
  // when the database cannot be reached. The turn lasts until filesEnd.
  page.filesBegin = function (done) {
    const bringInNow = function () {
      readRecords(function (err, records) {
        if (!err) {
          try {
            bringIn(records);
          } catch (e) {
            err = e;
          }
        }
        done(err ? -1 : 0);
      });
    };
    if (navigator.locks && navigator.locks.request) {
      navigator.locks.request('qvz-files', function () {
        return new Promise(function (release) {
          unlock = release;
          bringInNow();
        });
      }).catch(function () {
        done(-1);
      });
    } else {
      bringInNow();
    }
  };

  // Stores the file at `path` (nothing when it is empty) and gives the turn back; done(0), or
  // done(-1) when the database did not take the file.
  page.filesEnd = function (path, done) {
    const end = function (status) {
      const release = unlock;
      unlock = null;
      if (release) release();
      if (path && status === 0) page.filesStored += 1;
      done(status);
    };
    if (!path) {
      end(0);
      return;
    }
    let record;
    try {
      const stat = FS.stat(path);
      record = {timestamp: stat.mtime, mode: stat.mode, contents: FS.readFile(path)};
    } catch (err) {
      end(-1);
      return;
    }
    transact('readwrite', function (store) {
      store.put(record, path);
    }, function (err) {
      end(err ? -1 : 0);
    });
  };

  // --- Touch -----------------------------------------------------------------------------------

  // Swipes on the screen give the four moves; the pad's buttons give pause, quit and Enter.
  function setUpTouch() {
    let start = null;
    canvas.addEventListener('touchstart', function (e) {
      startAudio();
      if (page.status !== null) {
        restart();
        return;
      }
      const t = e.changedTouches[0];
      start = {x: t.clientX, y: t.clientY};
      e.preventDefault();
    }, {passive: false});
    canvas.addEventListener('touchend', function (e) {
      if (!start) return;
      const t = e.changedTouches[0];
      const dx = t.clientX - start.x;
      const dy = t.clientY - start.y;
      start = null;
      e.preventDefault();
      if (Math.max(Math.abs(dx), Math.abs(dy)) < 16) return;
      if (Math.abs(dx) > Math.abs(dy)) {
        deliver([EXTENDED, dx > 0 ? CURSOR.ArrowRight : CURSOR.ArrowLeft]);
      } else {
        deliver([EXTENDED, dy > 0 ? CURSOR.ArrowDown : CURSOR.ArrowUp]);
      }
    }, {passive: false});
    const pad = $('pad');
    if (!pad) return;
    pad.addEventListener('click', function (e) {
      const button = e.target.closest('button[data-key]');
      if (!button) return;
      startAudio();
      const key = button.dataset.key;
      if (key === 'pause') deliver([EXTENDED, F12]);
      else if (key === 'quit') deliver([EXTENDED, F1]);
      else if (key === 'enter') deliver([CONTROL, 13]);
      else if (key in CURSOR) deliver([EXTENDED, CURSOR[key]]);
      else if (/^[0-9]$/.test(key)) deliver([CHAR, key.charCodeAt(0)]);
      button.blur();
    });
  }

  // --- Start -----------------------------------------------------------------------------------

  function setUp() {
    canvas = $('screen');
    context = canvas.getContext('2d', {alpha: false});
    window.addEventListener('keydown', onKeyDown, true);
    window.addEventListener('pointerdown', startAudio, true);
    window.addEventListener('resize', fit);
    document.addEventListener('click', function (e) {
      if (page.status !== null && !e.target.closest('button')) restart();
    });
    const shot = $('shot');
    if (shot) {
      shot.addEventListener('click', function () {
        screenshot();
        shot.blur();
      });
    }
    setUpTouch();
    fit();
    // A test may ask for every sample played.
    if (window.qvzKeepSound) page.sound.kept = [];
  }

  if (typeof Module === 'undefined') Module = {};
  Module.preRun = (Module.preRun || []).concat([mountFiles]);
  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', setUp);
  } else {
    setUp();
  }
  window.qvz = page;
  return page;
})();
