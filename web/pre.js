// Runs before the game's main, inside the page's Module: the data folder on IndexedDB and the
// page's small helpers (see index.html).
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  // /data lives in the browser's IndexedDB: fill it from there before main reads the record.
  FS.mkdir('/data');
  FS.mount(IDBFS, {}, '/data');
  addRunDependency('ts-data');
  FS.syncfs(true, function (err) {
    if (err) console.warn('tintsprint: the saved data cannot be read (' + err + '): starting afresh');
    removeRunDependency('ts-data');
  });
});

// Copies /data back to IndexedDB after a write; writes during a copy make one more copy.
// tsWrites counts the writes, tsSaved the copies made; tsSaving is true until the last write is
// in IndexedDB.
(function () {
  var busy = false, again = false;
  Module['tsWrites'] = 0;
  Module['tsSaving'] = false;
  function copy() {
    busy = true;
    FS.syncfs(false, function (err) {
      busy = false;
      if (err) console.warn('tintsprint: the data cannot be saved in this browser (' + err + ')');
      Module['tsSaved'] = (Module['tsSaved'] || 0) + 1;
      if (again) {
        again = false;
        copy();
      } else {
        Module['tsSaving'] = false;
      }
    });
  }
  Module['tsPersist'] = function () {
    Module['tsWrites']++;
    Module['tsSaving'] = true;
    if (busy) again = true;
    else copy();
  };
})();

// The run's summary (the JSON the desktop prints at exit), as it stands now.
Module['tsState'] = function () {
  return JSON.parse(UTF8ToString(Module['_ts_summary']()));
};

// Where a tap on that shown UI element lands, in the page's CSS pixels (clientX/clientY), with
// the game's screen size in pixels ({x, y, screen: [w, h]}), or null when it is not shown.
Module['tsPagePoint'] = function (name) {
  var len = lengthBytesUTF8(name) + 1, p = _malloc(len);
  stringToUTF8(name, p, len);
  var r = JSON.parse(UTF8ToString(Module['_ts_ui_centre'](p)));
  _free(p);
  if (!r) return null;
  var rect = Module['canvas'].getBoundingClientRect();
  return { x: rect.left + r[0] / r[2] * rect.width, y: rect.top + (1 - r[1] / r[3]) * rect.height,
           screen: [r[2], r[3]] };
};

// A replay given in the page's address (?--input=run.txt, see index.html): fetched from beside
// the page into /input/ before main reads it; a file that cannot be fetched is named in the
// console, and the game then reports the script it cannot open.
Module['preRun'].push(function () {
  var url = Module['tsInputUrl'];
  if (!url) return;
  addRunDependency('ts-input');
  fetch(url).then(function (r) {
    if (!r.ok) throw new Error(r.status + ' ' + r.statusText);
    return r.arrayBuffer();
  }).then(function (bytes) {
    FS.mkdir('/input');
    FS.writeFile('/input/' + url.slice(url.lastIndexOf('/') + 1), new Uint8Array(bytes));
  }).catch(function (e) {
    console.error('tintsprint: the replay ' + url + ' cannot be fetched: ' + e.message);
  }).then(function () {
    removeRunDependency('ts-input');
  });
});

// This session's replay as a file for the page to offer ({name, bytes}), or null.
Module['tsReplayFile'] = function () {
  var path = (Module['tsState']().replay || {}).recorded;
  if (!path) return null;
  try {
    return { name: path.slice(path.lastIndexOf('/') + 1), bytes: FS.readFile(path) };
  } catch (e) {
    return null;
  }
};
