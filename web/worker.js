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

// The JSON object `json` cut down to what the page shows, `shown` its limits
// {cells, rows, columns, steps} (steps.js), so that a large answer reaches
// the page small and the page has no long work to do with it: at most
// shown.steps steps of the explanation (the rest counted in its
// steps_left_out) and of the trace (the rest in trace_left_out), and a
// counterexample of more than shown.cells cells as the cells the chase
// changed, those in its first shown.rows rows and first shown.columns
// columns that hold any: shown_rows and shown_columns list these, and
// changed_rows and changed_columns count all that hold any.
function fit_answer(json, shown) {
  const e = json.explanation;
  if (e && e.steps.length > shown.steps) {
    e.steps_left_out += e.steps.length - shown.steps;
    e.steps.length = shown.steps;
  }
  if (json.trace && json.trace.length > shown.steps) {
    json.trace_left_out = json.trace.length - shown.steps;
    json.trace.length = shown.steps;
  }
  const c = e && e.counterexample;
  if (!c || c.rows * c.columns <= shown.cells) return json;
  if (c.cells) {
    const start = json.tableau.cells;
    c.changed = [];
    c.cells.forEach((cells, i) => cells.forEach((symbol, j) => {
      if (symbol !== start[i][j]) c.changed.push({row: i + 1, column: j + 1, symbol});
    }));
    delete c.cells;
  }
  const sorted = (values) => [...new Set(values)].sort((a, b) => a - b);
  const rows = sorted(c.changed.map((x) => x.row)), columns = sorted(c.changed.map((x) => x.column));
  c.changed_rows = rows.length;
  c.changed_columns = columns.length;
  c.shown_rows = rows.slice(0, shown.rows);
  c.shown_columns = columns.slice(0, shown.columns);
  const last_row = c.shown_rows[c.shown_rows.length - 1];
  const kept = new Set(c.shown_columns);
  c.changed = c.changed.filter((x) => x.row <= last_row && kept.has(x.column));
  return json;
}

// A message {id, bytes, name, flags, shown} is answered by {id, json,
// result, ms}: json the JSON object, parsed and cut to `shown` by
// fit_answer, or null when the module ran out of memory. A module that
// failed to start or aborted answers {id, crash}.
if (typeof importScripts === 'function') {
  const ready = create_lossless();
  onmessage = async (event) => {
    const {id, bytes, name, flags, shown} = event.data;
    try {
      const m = await ready;
      const started = performance.now();
      const out = lossless_call(m, bytes, name, flags);
      const ms = performance.now() - started;
      if (!out) {
        postMessage({id, json: null, result: null, ms});
      } else {
        const json = fit_answer(JSON.parse(out.json), shown);
        postMessage({id, json, result: out.result, ms}, [out.result.buffer]);
      }
    } catch (e) {
      postMessage({id, crash: String(e)});
    }
  };
}
