// The functions the game's side of the browser back end calls (web_page.h), built into the
// module with --js-library. They hand over to QvzPage (web_page.js and the files after it), which
// owns the page.
mergeInto(LibraryManager.library, {
  qvz_local_time_of_day: function () {
    const now = new Date();
    return now.getHours() * 3600 + now.getMinutes() * 60 + now.getSeconds() +
        now.getMilliseconds() / 1000;
  },
  qvz_clock: function () {
    return QvzPage.clock();
  },
  qvz_open_display: function () {
    QvzPage.openDisplay();
  },
  qvz_present: function (rgba, x, y, w, h) {
    QvzPage.present(rgba, x, y, w, h);
  },
  qvz_keys_waiting: function () {
    return QvzPage.keys.length;
  },
  qvz_take_keys: function (out, max) {
    const keys = QvzPage.keys.splice(0, max);
    for (let i = 0; i < keys.length; ++i) {
      HEAP32[(out >> 2) + 2 * i] = keys[i][0];
      HEAP32[(out >> 2) + 2 * i + 1] = keys[i][1];
    }
    return keys.length;
  },
  qvz_wait: function (ms) {
    Asyncify.handleSleep(function (wakeUp) {
      QvzPage.sleep(ms, wakeUp);
    });
  },
  qvz_reading_line: function (what) {
    QvzPage.readingLine(what);
  },
  qvz_audio_ahead: function () {
    return QvzPage.audioAhead();
  },
  qvz_audio_play: function (samples, frames, rate) {
    QvzPage.audioPlay(HEAPF32.subarray(samples >> 2, (samples >> 2) + frames), rate);
  },
  qvz_terminal: function (text, length) {
    QvzPage.terminal(UTF8ToString(text, length));
  },
  qvz_print: function (text, length) {
    QvzPage.print(UTF8ToString(text, length));
  },
  qvz_mark: function (what, length) {
    QvzPage.mark(UTF8ToString(what, length));
  },
  qvz_ended: function (status) {
    QvzPage.ended(status);
  },
  qvz_files_begin: function () {
    return Asyncify.handleSleep(function (wakeUp) {
      QvzPage.filesBegin(wakeUp);
    });
  },
  qvz_files_end: function (path, length) {
    const name = length > 0 ? UTF8ToString(path, length) : '';
    return Asyncify.handleSleep(function (wakeUp) {
      QvzPage.filesEnd(name, wakeUp);
    });
  },
  qvz_run_kind: function () {
    return QvzPage.runKind();
  },
  qvz_busy: function () {
    return QvzPage.busy();
  },
  qvz_recording_read: function (path, length, limit) {
    return Asyncify.handleSleep(function (wakeUp) {
      QvzPage.recordingRead(limit, wakeUp);
    });
  },
  qvz_watched_name: function (out, max) {
    const bytes = new TextEncoder().encode(QvzPage.watching ? QvzPage.watching.name : '');
    if (out) HEAPU8.set(bytes.subarray(0, max), out);
    return bytes.length;
  },
  qvz_recording_reason: function (out, max) {
    const bytes = new TextEncoder().encode(QvzPage.readProblem);
    if (out) HEAPU8.set(bytes.subarray(0, max), out);
    return bytes.length;
  },
  qvz_deflate: function (data, size) {
    return Asyncify.handleSleep(function (wakeUp) {
      QvzPage.deflate(HEAPU8.slice(data, data + size), wakeUp);
    });
  },
  qvz_inflate: function (data, size, expected) {
    return Asyncify.handleSleep(function (wakeUp) {
      QvzPage.inflate(HEAPU8.slice(data, data + size), expected, wakeUp);
    });
  },
  qvz_stream_take: function (out) {
    HEAPU8.set(QvzPage.streamResult, out);
    QvzPage.streamResult = null;
  },
  qvz_recording_write: function (path, length, data, size) {
    QvzPage.recordingWrite(HEAPU8.slice(data, data + size));
  },
  qvz_game_over: function (level, score, seconds) {
    QvzPage.gameOver(level, score, seconds);
  },
});
