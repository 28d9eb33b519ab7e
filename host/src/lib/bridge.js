// Start-up script of the host: runs before any script of the page and gives it
// window.__PARLINT_HOST__ (the in-host flag and the bridge) and window.__PARLINT_CONFIG__ (the
// service origins the host's content security policy was built from; the client uses exactly
// these; and whether this build has an update key). Called with the app origin and that configuration.
(function (appOrigin, pageConfig) {
  'use strict';
  if (window.__PARLINT_HOST__ || location.origin !== appOrigin) return;
  if (typeof qt === 'undefined' || !qt.webChannelTransport || typeof QWebChannel !== 'function') return;
  Object.defineProperty(window, '__PARLINT_CONFIG__', {
    value: Object.freeze({
      apiOrigin: String(pageConfig.apiOrigin),
      webOrigin: String(pageConfig.webOrigin),
      updaterConfigured: pageConfig.updaterConfigured === true,
    }),
    writable: false, configurable: false, enumerable: false,
  });

  var pending = new Map();
  var listeners = new Map();
  var nextId = 1;

  var ready = new Promise(function (resolve) {
    new QWebChannel(qt.webChannelTransport, function (channel) {
      var host = channel.objects.parlint;
      host.reply.connect(function (id, ok, text) {
        var call = pending.get(id);
        if (!call) return;
        pending.delete(id);
        if (!ok) { call.reject(new Error(text)); return; }
        var value;
        try { value = JSON.parse(text); } catch (e) { call.reject(e); return; }
        call.resolve(value);
      });
      host.event.connect(function (name, payloadText) {
        var set = listeners.get(name);
        if (!set || set.size === 0) return;
        var payload = JSON.parse(payloadText);
        Array.from(set).forEach(function (handler) {
          try { handler(payload); } catch (e) { console.error('[host] listener of ' + name + ' failed', e); }
        });
      });
      resolve(host);
    });
  });

  function send(method, name, args) {
    var text;
    try { text = JSON.stringify(args === undefined ? {} : args); } catch (e) { return Promise.reject(e); }
    return ready.then(function (host) {
      return new Promise(function (resolve, reject) {
        var id = nextId++;
        pending.set(id, { resolve: resolve, reject: reject });
        host[method](id, String(name), text);
      });
    });
  }

  var api = Object.freeze({
    invoke: function (command, args) { return send('invoke', command, args); },
    call: function (operation, args) { return send('call', operation, args); },
    listen: function (event, handler) {
      var set = listeners.get(event);
      if (!set) { set = new Set(); listeners.set(event, set); }
      var entry = function (payload) { handler(payload); };
      set.add(entry);
      return function unlisten() { set.delete(entry); };
    },
  });
  Object.defineProperty(window, '__PARLINT_HOST__', { value: api, writable: false, configurable: false, enumerable: false });
})
