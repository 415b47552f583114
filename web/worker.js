// The page's worker: runs the module on each problem the page sends, off the
// page's thread, and sends back the JSON object and the result file's bytes.
// index.html puts this script after the module's, so create_lossless is
// there; node's tests take lossless_call alone.

// Decides the problem `bytes` (a Uint8Array), the input file `name`, with the
// module `m`: returns {json, result}, the JSON object as text and the result
// file's bytes (empty when the run failed), or null when the module has not
// even the memory to say so.
function lossless_call(m, bytes, name, flags) {
  const input = m._malloc(Math.max(bytes.length, 1));
  m.HEAPU8.set(bytes, input);
  const name_size = m.lengthBytesUTF8(name) + 1;
  const name_at = m._malloc(name_size);
  m.stringToUTF8(name, name_at, name_size);
  const run = m._lossless_decide(input, bytes.length, name_at, flags);
  m._free(name_at);
  m._free(input);
  if (!run) return null;
  const json_at = m._lossless_json(run);
  const json = new TextDecoder().decode(
      m.HEAPU8.subarray(json_at, json_at + m._lossless_json_size(run)));
  const result_at = m._lossless_result(run);
  const result = m.HEAPU8.slice(result_at, result_at + m._lossless_result_size(run));
  m._lossless_free(run);
  return {json, result};
}

// A message {id, bytes, name, flags} is answered by {id, json, result, ms},
// json null when the module ran out of memory; a module that failed to start
// or aborted answers {id, crash}.
if (typeof importScripts === 'function') {
  const ready = create_lossless();
  onmessage = async (event) => {
    const {id, bytes, name, flags} = event.data;
    try {
      const m = await ready;
      const started = performance.now();
      const out = lossless_call(m, bytes, name, flags);
      const ms = performance.now() - started;
      if (!out) {
        postMessage({id, json: null, result: null, ms});
      } else {
        postMessage({id, json: out.json, result: out.result, ms}, [out.result.buffer]);
      }
    } catch (e) {
      postMessage({id, crash: String(e)});
    }
  };
}
