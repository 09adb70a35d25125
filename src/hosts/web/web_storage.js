// The setup file's folder in the browser's database (built into the module with --pre-js, after
// web_page.js): the folder /qvz mounted over IndexedDB and filled from it before the game starts,
// the other tabs' turn around each change the game makes (library_qvz.js calls filesBegin and
// filesEnd), and the folder stored when the page goes away and when the program ends.
(function (page) {
  'use strict';
  let unlock = null;

  // --- The setup file's folder -----------------------------------------------------------------

  function mountFiles() {
    FS.mkdir('/qvz');
    FS.mount(IDBFS, {}, '/qvz');
    addRunDependency('qvz-files');
    FS.syncfs(true, function (err) {
      page.filesReached = !err;
      removeRunDependency('qvz-files');
    });
  }

  // Stores the folder in the database, one store at a time; a request during a store makes
  // another one follow it. The game's changes are stored as they are made (filesEnd); this is
  // for the page going away and the program's end.
  let storing = false;
  let storeAgain = false;
  function storeFiles() {
    if (storing) {
      storeAgain = true;
      return;
    }
    storing = true;
    FS.syncfs(false, function (err) {
      storing = false;
      if (storeAgain) {
        storeAgain = false;
        storeFiles();
      }
    });
  }

  page.filesBegin = function (done) {
    const bringIn = function () {
      FS.syncfs(true, function (err) {
        done(err ? -1 : 0);
      });
    };
    if (navigator.locks && navigator.locks.request) {
      navigator.locks.request('qvz-files', function () {
        return new Promise(function (release) {
          unlock = release;
          bringIn();
        });
      }).catch(function () {
        done(-1);
      });
    } else {
      bringIn();
    }
  };

  page.filesEnd = function (done) {
    FS.syncfs(false, function (err) {
      const release = unlock;
      unlock = null;
      if (release) release();
      if (!err) page.filesStored += 1;
      done(err ? -1 : 0);
    });
  };

  page.storeFiles = storeFiles;

  window.addEventListener('pagehide', function () {
    if (page.filesReached) storeFiles();
  });
  if (typeof Module === 'undefined') Module = {};
  Module.preRun = (Module.preRun || []).concat([mountFiles]);
})(QvzPage);
