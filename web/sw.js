// The service worker: keeps this version of the game's files for offline play. The build fills
// in the version and the files; the program's files carry their content's hash in their names,
// so a new build brings new names, a new version and a new cache, and the old cache goes.
'use strict';
var VERSION = @TS_VERSION@;
var FILES = @TS_PRECACHE@;
var CACHE = 'tintsprint-' + VERSION;

self.addEventListener('install', function (event) {
  event.waitUntil(caches.open(CACHE).then(function (cache) {
    return cache.addAll(FILES);
  }).then(function () { return self.skipWaiting(); }));
});

self.addEventListener('activate', function (event) {
  event.waitUntil(caches.keys().then(function (names) {
    return Promise.all(names.filter(function (n) {
      return n.indexOf('tintsprint-') === 0 && n !== CACHE;
    }).map(function (n) { return caches.delete(n); }));
  }).then(function () { return self.clients.claim(); }));
});

// The page itself from the network first (an update shows at once), from the cache without one;
// everything else from the cache first (its name changes with its content).
self.addEventListener('fetch', function (event) {
  var req = event.request;
  if (req.method !== 'GET' || new URL(req.url).origin !== self.location.origin) return;
  if (req.mode === 'navigate') {
    event.respondWith(fetch(req).then(function (res) {
      if (res.ok) {
        var copy = res.clone();
        caches.open(CACHE).then(function (cache) { cache.put('index.html', copy); });
      }
      return res;
    }).catch(function () {
      return caches.open(CACHE).then(function (cache) {
        return cache.match('index.html');
      }).then(function (res) { return res || Response.error(); });
    }));
    return;
  }
  event.respondWith(caches.open(CACHE).then(function (cache) {
    return cache.match(req, { ignoreSearch: true });
  }).then(function (res) { return res || fetch(req); }));
});
