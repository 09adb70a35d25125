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
});
