// The recordings (built into the module with --pre-js, after web_storage.js): what this run of
// the page is, where the recording it watches comes from, the browser's own zlib streams that pack
// and unpack the records, and the recording a game leaves behind (web_recordings.h is the game's
// side).
//
// A run of the page is a game, recorded from its start to its end, or the watching of one
// recording. Which recording the page address says: ?watch=URL (one of this site's own),
// ?game=KEY (one of "My games") or ?opened=NAME (the file the player last opened or dropped on
// the page, which the page keeps in the browser's database meanwhile: a new run starts with a new
// page).
(function(page) {
'use strict';
const query = new URLSearchParams(location.search);

// The recording the page watches: {kind: 'url' | 'game' | 'opened', value, name}, or null.
page.watching = null;
if (query.has('watch')) {
  const value = query.get('watch');
  page.watching = {kind: 'url', value: value, name: value};
} else if (query.has('game')) {
  page.watching = {kind: 'game', value: Number(query.get('game')), name: 'the kept game'};
} else if (query.has('opened')) {
  page.watching = {kind: 'opened', value: null, name: query.get('opened') || 'the opened file'};
}

// The browser packs the records itself; one that cannot (or a test that asks for no recording,
// window.qvzRecord === false) plays without.
page.canRecord =
    typeof CompressionStream === 'function' && typeof DecompressionStream === 'function';
page.runKind = function() {
  if (page.watching) return QvzKeys.run.WATCH;
  return page.canRecord && window.qvzRecord !== false ? QvzKeys.run.RECORDED : QvzKeys.run.PLAIN;
};

// What a stream step made, until the game takes it (qvz_stream_take); why a read failed.
page.streamResult = null;
page.readProblem = '';

// --- Reading the watched recording -------------------------------------------------------------

// The bytes of `response`, stopping as soon as there are more than `limit`: answers the bytes,
// or null for too many.
function readCapped(stream, limit) {
  const reader = stream.getReader();
  const parts = [];
  let total = 0;
  const next = function() {
    return reader.read().then(function(part) {
      if (part.done) return joined(parts, total);
      total += part.value.byteLength;
      if (total > limit) {
        reader.cancel().catch(function() {});
        return null;
      }
      parts.push(part.value);
      return next();
    });
  };
  return next();
}

function joined(parts, total) {
  const out = new Uint8Array(total);
  let at = 0;
  for (const part of parts) {
    out.set(part, at);
    at += part.byteLength;
  }
  return out;
}

// The bytes of the watched recording (a promise), or a rejection with the reason.
function watchedBytes(limit) {
  const w = page.watching;
  if (w.kind === 'url') {
    let url;
    try {
      url = new URL(w.value, location.href);
    } catch (err) {
      return Promise.reject(new Error('is no address'));
    }
    if (url.origin !== location.origin) {
      return Promise.reject(new Error('is not on this site, and only this site\'s are watched'));
    }
    return fetch(url, {credentials: 'same-origin'}).then(function(response) {
      if (!response.ok) throw new Error('could not be fetched: ' + response.status);
      if (!response.body) return response.arrayBuffer().then((b) => new Uint8Array(b));
      return readCapped(response.body, limit);
    });
  }
  const found = w.kind === 'game' ? page.games.get(w.value) : page.games.opened();
  return found.then(function(bytes) {
    if (!bytes) throw new Error('is no longer kept in this browser');
    return bytes;
  });
}

// qvz_recording_read: done(size), done(-1) with page.readProblem, done(-2) for too large.
page.recordingRead = function(limit, done) {
  watchedBytes(limit)
      .then(function(bytes) {
        if (bytes === null || bytes.length > limit) {
          done(-2);
          return;
        }
        page.streamResult = bytes;
        done(bytes.length);
      })
      .catch(function(err) {
        page.readProblem = (err && err.message) || String(err);
        done(-1);
      });
};

// --- The browser's zlib streams -----------------------------------------------------------------

// Packs `bytes` into a zlib stream: done(size) with the result in page.streamResult.
page.deflate = function(bytes, done) {
  const packed = new Blob([bytes]).stream().pipeThrough(new CompressionStream('deflate'));
  new Response(packed)
      .arrayBuffer()
      .then(function(buffer) {
        page.streamResult = new Uint8Array(buffer);
        done(buffer.byteLength);
      })
      .catch(function() { done(-1); });
};

// Unpacks the zlib stream `bytes`, which must make exactly `expected` bytes: done(expected) with
// them in page.streamResult, or done(-1) for a stream that is damaged, cut short, has anything
// after its end or makes more or fewer bytes. Unpacking stops as soon as the result would grow
// past `expected`, so that memory follows what the stream really holds.
page.inflate = function(bytes, expected, done) {
  let unpacked;
  try {
    unpacked = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate'));
  } catch (err) {
    done(-1);
    return;
  }
  readCapped(unpacked, expected)
      .then(function(out) {
        if (out === null || out.length !== expected) {
          done(-1);
          return;
        }
        page.streamResult = out;
        done(expected);
      })
      .catch(function() { done(-1); });
};

// --- The game's recording ----------------------------------------------------------------------

// The recording of this run's game once it has ended: {bytes, date, level, score, seconds}.
page.recording = null;
const started = new Date();

page.recordingWrite = function(bytes) {
  page.recording = {bytes: bytes, date: started, level: 0, score: 0, seconds: 0};
};

page.gameOver = function(level, score, seconds) {
  const r = page.recording;
  if (!r) return;
  r.level = level;
  r.score = score;
  r.seconds = seconds;
  page.games.keep(r);
  page.offerRecording(r);
};

// The name a recording is downloaded under: qvz-YYYYMMDD-HHMMSS.qvzrec, the local time it
// started.
page.recordingName = function(date) {
  const two = (n) => String(n).padStart(2, '0');
  return 'qvz-' + date.getFullYear() + two(date.getMonth() + 1) + two(date.getDate()) + '-' +
      two(date.getHours()) + two(date.getMinutes()) + two(date.getSeconds()) + '.qvzrec';
};

page.download = function(bytes, name) {
  const url = URL.createObjectURL(new Blob([bytes], {type: 'application/octet-stream'}));
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(function() { URL.revokeObjectURL(url); }, 10000);
};
})(QvzPage);
