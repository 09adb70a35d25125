// Touch (built into the module with --pre-js, after web_sound.js): a swipe across the screen is
// one move; the pads beside or under the screen have the moves, Enter, Backspace, pause and quit,
// and the digits and letters the game's questions want (0 to 9, Y and N, the pixel editor's A
// and N, the rules page's P). While the game reads a typed line, the field for it is shown and
// focused, which brings up the device's own keyboard: what is typed into it reaches the game key
// by key.
(function (page) {
  'use strict';
  const CHAR = QvzKeys.kind.CHAR;
  const CONTROL = QvzKeys.kind.CONTROL;
  const EXTENDED = QvzKeys.kind.EXTENDED;
  const SCAN = QvzKeys.scan;
  const LINE = QvzKeys.line;
  const PAD = {
    ArrowUp: [EXTENDED, SCAN.UP], ArrowDown: [EXTENDED, SCAN.DOWN],
    ArrowLeft: [EXTENDED, SCAN.LEFT], ArrowRight: [EXTENDED, SCAN.RIGHT],
    enter: [CONTROL, 13], back: [CONTROL, 8],
    pause: [EXTENDED, SCAN.F12], quit: [EXTENDED, SCAN.F1],
  };
  const ENTER = PAD.enter;
  const BACKSPACE = PAD.back;
  let field = null;
  // What the field held when it last handed its text over: the game's line as typed so far.
  let handed = '';

  function touchScreen() {
    return window.matchMedia && window.matchMedia('(pointer: coarse)').matches;
  }

  // The field's text against what was handed over: Backspaces for what went, characters for what
  // came (a word the device's keyboard completed or corrected included).
  function handOver() {
    const now = Array.from(field.value);
    const before = Array.from(handed);
    let same = 0;
    while (same < now.length && same < before.length && now[same] === before[same]) ++same;
    for (let i = same; i < before.length; ++i) page.deliver(BACKSPACE);
    for (let i = same; i < now.length; ++i) page.deliver([CHAR, now[i].codePointAt(0)]);
    handed = field.value;
  }

  // A key pressed in the field: Enter ends the line, Backspace in an empty field still reaches the
  // game, keys that type are left to the field (handOver); answers whether the key was dealt with.
  page.typing = function (e) {
    if (!field || e.target !== field) return false;
    if (e.key === 'Enter') {
      e.preventDefault();
      page.deliver(ENTER);
      return true;
    }
    if (e.key === 'Backspace' && field.value === '') {
      e.preventDefault();
      page.deliver(BACKSPACE);
      return true;
    }
    const plain = !e.ctrlKey && !e.altKey && !e.metaKey;
    return plain && (Array.from(e.key).length === 1 || e.key === 'Backspace' ||
        e.key === 'Delete' || e.key === 'Unidentified' || e.key === 'Process');
  };

  // The game starts or stops reading a typed line (QvzKeys.line).
  page.readingLine = function (what) {
    page.line = what;
    document.body.classList.toggle('reading', what !== LINE.NONE);
    if (!field) return;
    field.value = '';
    handed = '';
    if (what === LINE.NONE) {
      if (document.activeElement === field) field.blur();
      return;
    }
    field.inputMode = what === LINE.NUMBER ? 'numeric' : 'text';
    field.placeholder = what === LINE.NUMBER ? 'type a number' : 'type here';
    if (touchScreen()) field.focus({preventScroll: true});
  };

  // A key of the pad. While a line is read, the field follows what the pad types.
  function press(key) {
    page.startAudio();
    if (key === 'type') {
      if (field && page.line !== LINE.NONE) field.focus({preventScroll: true});
      return;
    }
    const reading = field && page.line !== LINE.NONE;
    if (key in PAD) {
      if (key === 'back' && reading && handed !== '') {
        field.value = Array.from(handed).slice(0, -1).join('');
        handed = field.value;
      }
      page.deliver(PAD[key]);
    } else if (Array.from(key).length === 1) {
      if (reading) {
        field.value = handed + key;
        handed = field.value;
      }
      page.deliver([CHAR, key.codePointAt(0)]);
    }
  }

  function setUpSwipes(view) {
    let start = null;
    view.addEventListener('touchstart', function (e) {
      page.startAudio();
      if (page.status !== null) {
        page.restart();
        return;
      }
      const t = e.changedTouches[0];
      start = {x: t.clientX, y: t.clientY};
      e.preventDefault();
    }, {passive: false});
    view.addEventListener('touchend', function (e) {
      if (!start) return;
      const t = e.changedTouches[0];
      const dx = t.clientX - start.x;
      const dy = t.clientY - start.y;
      start = null;
      e.preventDefault();
      if (Math.max(Math.abs(dx), Math.abs(dy)) < 16) return;
      if (Math.abs(dx) > Math.abs(dy)) {
        page.deliver(PAD[dx > 0 ? 'ArrowRight' : 'ArrowLeft']);
      } else {
        page.deliver(PAD[dy > 0 ? 'ArrowDown' : 'ArrowUp']);
      }
    }, {passive: false});
  }

  page.ready(function () {
    setUpSwipes(page.$('view'));
    for (const pad of document.querySelectorAll('.pad')) {
      // The pad's keys take no focus: a field being typed in keeps it, and its keyboard stays up.
      pad.addEventListener('mousedown', function (e) {
        if (e.target.closest('button')) e.preventDefault();
      });
      pad.addEventListener('click', function (e) {
        const button = e.target.closest('button[data-key]');
        if (!button) return;
        press(button.dataset.key);
        button.blur();
      });
    }
    field = page.$('typed');
    field.addEventListener('input', handOver);
    page.$('line').addEventListener('submit', function (e) {
      // Enter is handed over as its key comes; this is for keyboards that only submit.
      e.preventDefault();
      page.deliver(ENTER);
    });
  });
})(QvzPage);
