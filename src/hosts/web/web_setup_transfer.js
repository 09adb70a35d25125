// The setup file carried between the page and the desktop (built into the module with --pre-js,
// after web_storage.js). The "Setup file" button opens a dialog with the high scores of the
// browser's QVZSETUP.DAT: "Export setup file" downloads it as the desktop keeps it; "Import setup
// file" reads a file as the game reads its own (qvz_setup_read, src/apps/web/setup_transfer.cpp),
// shows its high scores, and on "Replace" stores it in the browser's database in the other tabs'
// turn, as every save is (web_storage.js); the game then starts again with it. While the dialog
// is open the machine is suspended, as while the page is hidden.
(function (page) {
  'use strict';
  const FOLDER = '/qvz';
  const NAME = QvzKeys.files.SETUP_NAME;
  const SETUP_BYTES = QvzKeys.files.SETUP_BYTES;
  const MOST_BYTES = QvzKeys.files.MOST_BYTES;
  // Why a file is not taken when the browser's database does not take it (WebStorage's words).
  const NO_DATABASE = 'the browser does not keep files for this page';
  let dialog = null;
  // The file chosen for import, read: {name, bytes}.
  let chosen = null;
  // How many times the dialog was filled.
  let shown = 0;

  // A file of `size` bytes whose first bytes (all of them, or at least SETUP_BYTES) are `bytes`,
  // read as the game reads its setup file: {problem} when the game would not keep it, else
  // {scores, bytes}, the bytes as the game keeps them (a short file filled out from the delivered
  // one, what a longer one holds beyond the game's bytes kept as it is).
  function readFile(bytes, size) {
    const at = Module._qvz_setup_head();
    HEAPU8.set(bytes.subarray(0, Math.min(size, SETUP_BYTES)), at);
    const answer = JSON.parse(UTF8ToString(Module._qvz_setup_read(size)));
    if (answer.problem) return answer;
    const whole = new Uint8Array(Math.max(size, SETUP_BYTES));
    whole.set(HEAPU8.subarray(at, at + SETUP_BYTES));
    if (size > SETUP_BYTES) whole.set(bytes.subarray(SETUP_BYTES, size), SETUP_BYTES);
    return {scores: answer.scores, bytes: whole};
  }

  // The setup file's path in the folder: the game finds it under any case of its name.
  function pathOf() {
    const found = FS.readdir(FOLDER).find(function (name) {
      return name.toUpperCase() === NAME;
    });
    return FOLDER + '/' + (found || NAME);
  }

  // What the browser keeps now, in the other tabs' turn: answers the file's bytes (none when it
  // has none yet, or only a record the page set aside) to `done`.
  function browserFile(done) {
    page.filesBegin(function () {
      let bytes = new Uint8Array(0);
      try {
        bytes = FS.readFile(pathOf());
      } catch (err) {
        // No file yet: the game reads the delivered one.
      }
      page.filesEnd('', function () {
        done(bytes);
      });
    });
  }

  // --- The dialog ------------------------------------------------------------------------------

  function $(id) {
    return page.$(id);
  }

  function showScores(scores) {
    const rows = $('setup-scores').tBodies[0];
    rows.textContent = '';
    scores.forEach(function (entry, i) {
      const row = rows.insertRow();
      [String(i + 1), String.fromCodePoint.apply(null, entry.name),
       String.fromCodePoint.apply(null, entry.comment), String(entry.score)].forEach(
          function (text) {
            row.insertCell().textContent = text;
          });
    });
  }

  // The dialog as it opens (what the browser keeps) or asking whether to import `chosen`.
  function show(title, what, scores, asking) {
    $('setup-title').textContent = title;
    $('setup-what').textContent = what;
    showScores(scores);
    $('setup-export').hidden = asking;
    $('setup-import').hidden = asking;
    $('setup-replace').hidden = !asking;
    $('setup-close').textContent = asking ? 'Cancel' : 'Close';
    shown += 1;
    (asking ? $('setup-replace') : $('setup-export')).focus();
  }

  // The one line of a file not taken, in the dialog and under the screen.
  function say(line) {
    $('setup-line').textContent = line;
    page.terminal('qvz: ' + line + '\n');
  }

  function openDialog() {
    // The module and its folder come before the first frame.
    if (dialog.open || !document.body.classList.contains('running')) return;
    chosen = null;
    $('setup-line').textContent = '';
    show('The setup file', 'This browser keeps your pictures, colours and high scores in ' +
        NAME + '. Export it to keep it or take it to the desktop; import one from the ' +
        'desktop or from another browser.', [], false);
    dialog.showModal();
    page.suspend(true);
    const opened = shown;
    browserFile(function (bytes) {
      // Unless the dialog has gone on to a file chosen meanwhile.
      if (dialog.open && shown === opened) showScores(readFile(bytes, bytes.length).scores || []);
    });
  }

  function exportFile() {
    browserFile(function (bytes) {
      const file = readFile(bytes, bytes.length);
      if (file.problem) {
        say(NAME + ' was not exported: ' + file.problem);
        return;
      }
      page.download(new Blob([file.bytes], {type: 'application/octet-stream'}), NAME);
    });
  }

  // The file the player chose, read whole (only its head when it is too large to keep).
  function fileChosen() {
    const input = $('setup-file');
    const file = input.files[0];
    input.value = '';
    if (!file) return;
    $('setup-line').textContent = '';
    const size = file.size;
    file.slice(0, size > MOST_BYTES ? SETUP_BYTES : size).arrayBuffer().then(function (buffer) {
      // What was read is the file, should it have changed on the disk meanwhile.
      const bytes = new Uint8Array(buffer);
      const read = readFile(bytes, size > MOST_BYTES ? size : bytes.length);
      if (read.problem) {
        say(file.name + ' was not imported: ' + read.problem);
        return;
      }
      chosen = {name: file.name, bytes: read.bytes};
      show('Import ' + file.name + '?', 'It holds these high scores, with its pictures and ' +
          'colours. Replace this browser\'s setup file with it? The game starts again with it.',
          read.scores, true);
    }, function () {
      say(file.name + ' was not imported: it cannot be read');
    });
  }

  // Stores the chosen file in the other tabs' turn; the game starts again with it. When the
  // database does not take it, the folder is put back as it was and the game goes on.
  function replace() {
    const file = chosen;
    if (!file) return;
    chosen = null;
    $('setup-replace').hidden = true;
    page.filesBegin(function (status) {
      const path = pathOf();
      let old = null;
      try {
        old = FS.readFile(path);
      } catch (err) {
        // None yet.
      }
      const refuse = function () {
        try {
          if (old) FS.writeFile(path, old);
          else FS.unlink(path);
        } catch (err) {
          // Nothing was written.
        }
        say(file.name + ' was not imported: ' + NO_DATABASE);
      };
      if (status !== 0) {
        page.filesEnd('', refuse);
        return;
      }
      try {
        FS.writeFile(path, file.bytes);
      } catch (err) {
        page.filesEnd('', refuse);
        return;
      }
      page.filesEnd(path, function (stored) {
        if (stored !== 0) {
          refuse();
          return;
        }
        dialog.close();
        page.restart();
      });
    });
  }


  page.ready(function () {
    dialog = $('setup');
    page.button('setup-open', openDialog);
    $('setup-export').addEventListener('click', exportFile);
    $('setup-import').addEventListener('click', function () {
      $('setup-file').click();
    });
    $('setup-file').addEventListener('change', fileChosen);
    $('setup-replace').addEventListener('click', replace);
    $('setup-close').addEventListener('click', function () {
      dialog.close();
    });
    dialog.addEventListener('close', function () {
      chosen = null;
      page.suspend(false);
    });
  });
})(QvzPage);
