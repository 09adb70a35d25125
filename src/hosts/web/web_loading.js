// The download (built into the module with --pre-js, last): the page fetches the module's code
// (qvz.wasm) itself, so that the loading bar shows how much of it has come, and hands it to the
// browser's compiler as it comes. The page gives the code's size (data-bytes of #progress, written
// by the build), since a compressed download does not say how large it is unpacked.
(function (page) {
  'use strict';
  const script = document.currentScript ? document.currentScript.src : location.href;
  const source = new URL('qvz.wasm', script).href;

  function show(done, total) {
    page.loaded = {done: done, total: total};
    const bar = page.$('progress');
    if (!bar) return;
    if (total > 0) {
      bar.max = total;
      bar.value = Math.min(done, total);
    } else {
      bar.removeAttribute('value');
    }
  }

  // The response again, its bytes counted on their way to the compiler.
  function counted(response) {
    const bar = page.$('progress');
    const plain = !response.headers.get('Content-Encoding');
    const total = Number(bar && bar.dataset.bytes) ||
        (plain ? Number(response.headers.get('Content-Length')) || 0 : 0);
    show(0, total);
    if (!response.body || !window.ReadableStream) return response;
    const reader = response.body.getReader();
    let done = 0;
    const stream = new ReadableStream({
      pull: function (controller) {
        return reader.read().then(function (part) {
          if (part.done) {
            controller.close();
            return;
          }
          done += part.value.byteLength;
          show(done, total);
          controller.enqueue(part.value);
        });
      },
      cancel: function (reason) {
        return reader.cancel(reason);
      },
    });
    return new Response(stream, {headers: {'Content-Type': 'application/wasm'}});
  }

  Module.instantiateWasm = function (imports, receive) {
    fetch(source, {credentials: 'same-origin'}).then(function (response) {
      if (!response.ok) throw new Error('qvz.wasm: ' + response.status + ' ' + response.statusText);
      const body = counted(response);
      if (WebAssembly.instantiateStreaming) {
        return WebAssembly.instantiateStreaming(body, imports);
      }
      return body.arrayBuffer().then(function (bytes) {
        return WebAssembly.instantiate(bytes, imports);
      });
    }).then(function (result) {
      receive(result.instance, result.module);
    }).catch(function (err) {
      page.terminal('the game could not be loaded: ' + err + '\n');
    });
    return {};
  };
})(QvzPage);
