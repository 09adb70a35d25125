// The setup file's folder in the browser's database (built into the module with --pre-js, after
// web_page.js): the records copied into the folder /qvz before the game starts and again as each
// change begins, under the other tabs' lock (library_qvz.js calls filesBegin and filesEnd), and
// the one file a change made stored when it ends.
(function (page) {
  'use strict';
  let unlock = null;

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
  // A record of more bytes is no file of the game's: the setup file and the most a save keeps
  // beyond it (machine/storage.h, through QvzKeys).
  const MOST_BYTES = QvzKeys.files.MOST_BYTES;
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

  if (typeof Module === 'undefined') Module = {};
  Module.preRun = (Module.preRun || []).concat([mountFiles]);
})(QvzPage);
