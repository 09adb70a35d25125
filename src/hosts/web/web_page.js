// The page side of the browser back end (built into the module with --pre-js): the canvas, the
// keyboard, the touch pad, Web Audio, the print dialog and screenshots; the setup file's folder
// is web_storage.js. The game's side calls in through library_qvz.js.
//
// The page shows the 640 x 480 screen at the largest whole scale that fits the window, with a
// line of key help under it. Every key the game uses is taken from the browser where it lets go
// of it; the keys browsers keep for themselves have second keys (Alt+letter), listed in the help.
var QvzPage = (function () {
  'use strict';
  const W = 640;
  const H = 480;
  // Kinds of the key presses handed to the game and PC scan codes: the back end's own table
  // (QvzKeys, written from web_page.h and machine/backend.h by tools/webkeys).
  const CHAR = QvzKeys.kind.CHAR;
  const CONTROL = QvzKeys.kind.CONTROL;
  const EXTENDED = QvzKeys.kind.EXTENDED;
  const BREAK = QvzKeys.kind.BREAK;
  const SCAN = QvzKeys.scan;
  // The keypad with Num Lock off gives the PC's cursor and editing keys; keypad 5 gives nothing.
  const KEYPAD = {
    Numpad8: SCAN.UP, Numpad2: SCAN.DOWN, Numpad4: SCAN.LEFT, Numpad6: SCAN.RIGHT,
    Numpad7: SCAN.HOME, Numpad9: SCAN.PAGE_UP, Numpad1: SCAN.END, Numpad3: SCAN.PAGE_DOWN,
    Numpad0: SCAN.INSERT, NumpadDecimal: SCAN.DELETE,
  };
  // The separate cursor and editing keys give the same scan codes as the keypad's.
  const CURSOR = {
    ArrowUp: SCAN.UP, ArrowDown: SCAN.DOWN, ArrowLeft: SCAN.LEFT, ArrowRight: SCAN.RIGHT,
    Home: SCAN.HOME, PageUp: SCAN.PAGE_UP, End: SCAN.END, PageDown: SCAN.PAGE_DOWN,
    Insert: SCAN.INSERT, Delete: SCAN.DELETE,
  };
  const CONTROLS = {Enter: 13, NumpadEnter: 13, Backspace: 8, Escape: 27, Tab: 9};
  // Second keys for what browsers may keep (F1 help, F11 full screen, F12 developer tools) and
  // what many keyboards lack (Break).
  const SECOND = {
    KeyP: [EXTENDED, SCAN.F12],  // pause
    KeyB: [EXTENDED, SCAN.F11],  // boss key
    KeyQ: [EXTENDED, SCAN.F1],   // quit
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
    filesReached: false,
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
      if (n >= 1 && n <= 10) return [EXTENDED, SCAN.F1 + n - 1];
      if (n === 11) return [EXTENDED, SCAN.F11];
      if (n === 12) return [EXTENDED, SCAN.F12];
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
    page.storeFiles();
  };

  function restart() {
    location.reload();
  }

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
      if (key === 'pause') deliver([EXTENDED, SCAN.F12]);
      else if (key === 'quit') deliver([EXTENDED, SCAN.F1]);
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

  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', setUp);
  } else {
    setUp();
  }
  window.qvz = page;
  return page;
})();
