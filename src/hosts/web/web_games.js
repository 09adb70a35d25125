// "My games" (built into the module with --pre-js, after web_recordings.js): the last ten games of
// this browser, kept in a database of their own apart from the setup file's ('qvz-games', store
// 'games': {date: Date, level, score, seconds, bytes: Uint8Array}, keyed by a running number),
// and the file the player opened to watch (store 'opened'). A tab adds only its own game, and
// then removes the oldest beyond ten; it never writes back a record it read. A record the page
// cannot use is set aside: it stays as it is, is not listed, and one line says so. At the end of a
// game the page offers its recording for download, and for the leaderboard when the site's
// config.json names a score server.
(function (page) {
  'use strict';
  const DATABASE = 'qvz-games';
  const KEPT = 10;
  // More than any recording can be (kMaxRecordingSize).
  const MOST_BYTES = 40 << 20;
  const PATIENCE_MS = 10000;

  // Runs `work(db, t)` in a transaction over both stores; answers a promise of what `work`
  // leaves in result.value once the transaction has completed. Every failure is a rejection.
  function transact(mode, work) {
    return new Promise(function (resolve, reject) {
      const timer = setTimeout(function () {
        reject(new Error('the database did not answer'));
      }, PATIENCE_MS);
      const fail = function (err) {
        clearTimeout(timer);
        reject(err || new Error('the database cannot be opened'));
      };
      const open = indexedDB.open(DATABASE, 1);
      open.onupgradeneeded = function () {
        const db = open.result;
        if (!db.objectStoreNames.contains('games')) {
          db.createObjectStore('games', {autoIncrement: true});
        }
        if (!db.objectStoreNames.contains('opened')) db.createObjectStore('opened');
      };
      open.onerror = function (e) {
        e.preventDefault();
        fail(open.error);
      };
      open.onblocked = function () {
        fail(new Error('the database is held by another page'));
      };
      open.onsuccess = function () {
        const db = open.result;
        db.onversionchange = function () {
          db.close();
        };
        const result = {value: undefined};
        try {
          const t = db.transaction(['games', 'opened'], mode);
          t.oncomplete = function () {
            clearTimeout(timer);
            db.close();
            resolve(result.value);
          };
          t.onabort = function () {
            db.close();
            fail(t.error);
          };
          work(t, result);
        } catch (err) {
          db.close();
          fail(err);
        }
      };
    });
  }

  // A record the page can use, or null.
  function usable(record) {
    if (record === null || typeof record !== 'object') return null;
    const date = record.date;
    const bytes = record.bytes;
    const numbers = [record.level, record.score, record.seconds];
    if (!(date instanceof Date) || !Number.isFinite(date.getTime())) return null;
    if (!numbers.every(Number.isFinite)) return null;
    if (!(bytes instanceof Uint8Array) || bytes.length > MOST_BYTES) return null;
    return record;
  }

  // Every record of 'games' as [key, value] pairs, through a cursor of `t`.
  function eachGame(t, done) {
    const all = [];
    const cursor = t.objectStore('games').openCursor();
    cursor.onsuccess = function () {
      const c = cursor.result;
      if (!c) {
        done(all);
        return;
      }
      all.push([c.key, c.value]);
      c.continue();
    };
  }

  page.games = {
    // The kept games, newest first: a promise of {games: [{key, date, ...}], aside: count}.
    list: function () {
      return transact('readonly', function (t, result) {
        eachGame(t, function (all) {
          const games = [];
          let aside = 0;
          for (const pair of all) {
            const game = usable(pair[1]);
            if (game) games.push(Object.assign({key: pair[0]}, game));
            else aside += 1;
          }
          games.sort((a, b) => b.date - a.date);
          result.value = {games: games, aside: aside};
        });
      });
    },
    // The bytes of the kept game `key` (a promise; null when it is gone or unusable).
    get: function (key) {
      return transact('readonly', function (t, result) {
        const get = t.objectStore('games').get(key);
        get.onsuccess = function () {
          const game = usable(get.result);
          result.value = game ? game.bytes : null;
        };
      });
    },
    // Adds this run's game and removes the oldest usable ones beyond ten.
    keep: function (game) {
      return transact('readwrite', function (t) {
        t.objectStore('games').add({date: game.date, level: game.level, score: game.score,
          seconds: game.seconds, bytes: game.bytes});
        eachGame(t, function (all) {
          const kept = all.filter((pair) => usable(pair[1])).sort((a, b) => b[1].date - a[1].date);
          for (const pair of kept.slice(KEPT)) t.objectStore('games').delete(pair[0]);
        });
      }).catch(function (err) {
        page.terminal('qvz: this game could not be kept in My games (' + err.message + ')\n');
      });
    },
    // The file opened to watch: kept for the page that watches it.
    open: function (bytes) {
      return transact('readwrite', function (t) {
        t.objectStore('opened').put(bytes, 'file');
      });
    },
    opened: function () {
      return transact('readonly', function (t, result) {
        const get = t.objectStore('opened').get('file');
        get.onsuccess = function () {
          result.value = get.result instanceof Uint8Array ? get.result : null;
        };
      });
    },
  };

  // --- The panel --------------------------------------------------------------------------------

  function minutes(seconds) {
    const s = Math.round(seconds);
    return Math.floor(s / 60) + ':' + String(s % 60).padStart(2, '0');
  }
  page.minutes = minutes;

  function button(text, action) {
    const b = document.createElement('button');
    b.type = 'button';
    b.textContent = text;
    b.addEventListener('click', action);
    return b;
  }

  // Starts a new page that watches `search` (?game=KEY, ?opened, ?watch=URL).
  page.watch = function (search) {
    location.href = location.pathname + search;
  };

  function showList() {
    const list = page.$('game-list');
    const note = page.$('games-note');
    list.textContent = '';
    note.textContent = 'Looking...';
    page.games.list().then(function (found) {
      note.textContent = found.games.length === 0 ? 'No games kept in this browser yet.' : '';
      if (found.aside > 0) {
        note.textContent += ' ' + found.aside + ' kept game' + (found.aside > 1 ? 's' : '') +
            ' cannot be used and ' + (found.aside > 1 ? 'are' : 'is') + ' left as it was.';
      }
      for (const game of found.games) {
        const row = document.createElement('li');
        const text = document.createElement('span');
        text.textContent = game.date.toLocaleString() + ' · level ' + game.level + ' · score ' +
            game.score + ' · ' + minutes(game.seconds);
        row.append(text, button('Download', function () {
          page.download(game.bytes, page.recordingName(game.date));
        }), button('Watch', function () {
          page.watch('?game=' + game.key);
        }));
        list.appendChild(row);
      }
    }).catch(function (err) {
      note.textContent = 'This browser keeps no games: ' + err.message;
    });
  }

  // Watches a file the player chose or dropped.
  page.openFile = function (file) {
    file.arrayBuffer().then(function (buffer) {
      return page.games.open(new Uint8Array(buffer));
    }).then(function () {
      page.watch('?opened=' + encodeURIComponent(file.name));
    }).catch(function (err) {
      page.terminal('qvz: ' + file.name + ' could not be opened (' + err.message + ')\n');
    });
  };

  // --- The end of a game ------------------------------------------------------------------------

  // The site's score server ('' for none), from config.json.
  let scoreServer = '';
  fetch('config.json', {credentials: 'same-origin'}).then((r) => (r.ok ? r.json() : {}))
      .then(function (config) {
        if (config && typeof config.scoreServer === 'string') scoreServer = config.scoreServer;
      }).catch(function () {});

  // Sends the recording to the score server, once, when the player asks.
  function submit(game) {
    const name = page.$('submit-name').value.trim();
    const said = page.$('submitted');
    if (!name) {
      said.textContent = 'Type a name to submit under.';
      return;
    }
    const base = new URL(scoreServer, location.href);
    const api = new URL('api/games?name=' + encodeURIComponent(name), base);
    page.$('submit').disabled = true;
    said.textContent = 'Sending...';
    fetch(api, {method: 'POST', body: game.bytes,
      headers: {'Content-Type': 'application/octet-stream'}}).then(function (response) {
      if (response.status !== 202) throw new Error('the server answered ' + response.status);
      return response.json();
    }).then(function (answer) {
      const link = document.createElement('a');
      link.href = new URL('games/' + Number(answer.id), base).href;
      link.textContent = 'your game on the leaderboard (' + answer.state + ')';
      said.textContent = 'Submitted: ';
      said.appendChild(link);
    }).catch(function (err) {
      said.textContent = 'Not submitted: ' + err.message;
      page.$('submit').disabled = false;
    });
  }

  page.offerRecording = function (game) {
    const offer = page.$('offer');
    offer.hidden = false;
    page.$('download').onclick = function () {
      page.download(game.bytes, page.recordingName(game.date));
    };
    if (scoreServer) {
      page.$('leaderboard').hidden = false;
      page.$('submit').onclick = function () {
        submit(game);
      };
    }
  };

  page.ready(function () {
    const panel = page.$('games');
    page.$('my-games').addEventListener('click', function () {
      panel.hidden = !panel.hidden;
      if (!panel.hidden) showList();
    });
    page.$('close-games').addEventListener('click', function () {
      panel.hidden = true;
    });
    const picker = page.$('pick');
    page.$('open').addEventListener('click', function () {
      picker.click();
    });
    picker.addEventListener('change', function () {
      if (picker.files.length > 0) page.openFile(picker.files[0]);
    });
    page.$('again').addEventListener('click', page.restart);
    window.addEventListener('dragover', function (e) {
      e.preventDefault();
    });
    window.addEventListener('drop', function (e) {
      e.preventDefault();
      const files = e.dataTransfer && e.dataTransfer.files;
      if (files && files.length > 0) page.openFile(files[0]);
    });
  });
})(QvzPage);
