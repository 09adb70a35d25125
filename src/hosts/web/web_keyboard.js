// The keyboard (built into the module with --pre-js, after web_display.js): key events turned into
// the PC's key presses as the desktop build turns its keys. Every key the game uses is taken from
// the browser where it lets go of it; the keys browsers keep for themselves have second keys
// (Alt+letter), listed in the key help under the screen.
(function (page) {
  'use strict';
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

  // The keys of the page itself: screenshot and full screen.
  function pageAction(e) {
    if (e.code === 'PrintScreen' || (e.altKey && !e.ctrlKey && e.code === 'KeyS')) {
      return page.screenshot;
    }
    if (e.altKey && (e.code === 'Enter' || e.code === 'NumpadEnter')) return page.toggleFullscreen;
    return null;
  }

  function onKeyDown(e) {
    page.startAudio();
    // The keys of a dialog of the page are the dialog's.
    if (e.isComposing || (e.target.closest && e.target.closest('dialog'))) return;
    if (page.status !== null) {
      // A name typed for the leaderboard is no key for a new game.
      if (e.target instanceof Element && e.target.closest('input')) return;
      e.preventDefault();
      if (!e.repeat) page.restart();
      return;
    }
    const action = pageAction(e);
    if (action) {
      e.preventDefault();
      if (!e.repeat) action();
      return;
    }
    // In the field for typed lines the field itself hands over what is typed (web_touch.js).
    if (page.typing && page.typing(e)) return;
    const press = translate(e);
    if (!press) return;
    e.preventDefault();
    page.deliver(press);
  }

  page.ready(function () {
    window.addEventListener('keydown', onKeyDown, true);
  });
})(QvzPage);
