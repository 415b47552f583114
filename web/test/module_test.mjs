// The module against the console tool: for every bundled example, every
// problem file of the tests and every worked example of the page, the
// module's verdict, result file, warnings and error equal what the native
// tool writes for the same bytes; and the worker's cut of the module's
// answer to what the page shows.
//
//   LOSSLESS_MODULE=build-web/bin/lossless.js LOSSLESS_TOOL=build/bin/lossless \
//   LOSSLESS_SOURCE=. node --test web/test/module_test.mjs
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import {mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync, existsSync} from 'node:fs';
import {createRequire} from 'node:module';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {test} from 'node:test';
import vm from 'node:vm';
import {wide_lossy} from './problems.mjs';

const require = createRequire(import.meta.url);
const source = process.env.LOSSLESS_SOURCE;
const tool = process.env.LOSSLESS_TOOL;
const create_lossless = require(process.env.LOSSLESS_MODULE);
vm.runInThisContext(readFileSync(join(source, 'web/worker.js'), 'utf8'));
const worked_examples = require(join(source, 'web/examples.js'));

// Every problem: [name, bytes].
function problems() {
  const found = [];
  for (const folder of ['examples', 'tests/fuzz/corpus']) {
    for (const name of readdirSync(join(source, folder)).sort())
      found.push([`${folder}/${name}`, readFileSync(join(source, folder, name))]);
  }
  for (const x of worked_examples) found.push([`web ${x.id}`, Buffer.from(x.text)]);
  return found;
}

// The native tool's run on `bytes` as the input file "input.txt".
function native(bytes) {
  const dir = mkdtempSync(join(tmpdir(), 'lossless-'));
  try {
    writeFileSync(join(dir, 'input.txt'), bytes);
    const run = spawnSync(tool, ['input.txt', 'output.txt'], {cwd: dir});
    const result = existsSync(join(dir, 'output.txt')) ? readFileSync(join(dir, 'output.txt')) : null;
    return {status: run.status, stderr: run.stderr, result};
  } finally {
    rmSync(dir, {recursive: true, force: true});
  }
}

const utf8 = new TextDecoder('utf-8', {fatal: true});

test('the module decides as the console tool does', async (t) => {
  const m = await create_lossless();
  const all = problems();
  assert.ok(all.length > 20, 'the problems were found');
  for (const [name, bytes] of all) {
    await t.test(name, () => {
      const out = lossless_call(m, new Uint8Array(bytes), 'input.txt', 0);
      const json = JSON.parse(out.json);
      const expected = native(bytes);
      const lines = expected.stderr.toString('latin1').split('\n').filter((l) => l !== '');
      if (expected.status === 0) {
        assert.deepEqual(Buffer.from(out.result), expected.result, 'the result file');
        const lossless = expected.result.subarray(-19).toString('latin1') !== 'nem veszteségmentes';
        assert.equal(json.verdict, lossless ? 'lossless' : 'lossy');
        assert.equal(json.error, null);
      } else {
        assert.equal(json.verdict, null);
        assert.equal(out.result.length, 0, 'no result file');
        assert.equal(json.error.status, expected.status);
      }
      let text;
      try {
        text = utf8.decode(expected.stderr);
      } catch (e) {
        return;  // the lines hold the input's bytes, which JSON gives as Latin-2
      }
      const written = json.warnings.map((w) => `lossless: input.txt:${w.line}: warning: ${w.text}`);
      if (json.error) written.push(`lossless: ${json.error.message}`);
      assert.deepEqual(written, text.split('\n').filter((l) => l !== ''));
      assert.equal(lines.length, written.length);
    });
  }
});

test('a lossless and a lossy run, whole', async () => {
  const m = await create_lossless();
  const lossless = lossless_call(m, new TextEncoder().encode('P,Q\nQ,R\n\nQ->R\n'), 'x.txt', 0);
  const json = JSON.parse(lossless.json);
  assert.equal(json.input, 'x.txt');
  assert.equal(json.verdict_text, 'veszteségmentes');
  assert.deepEqual(json.tableau.cells, [['a1', 'a2', 'b13'], ['b21', 'a2', 'a3']]);
  assert.equal(Buffer.from(lossless.result).toString('latin1'),
               'P,Q\r\nQ,R\r\n\r\nQ->R\r\n\r\n\r\nveszteségmentes');
  const lossy = lossless_call(m, new TextEncoder().encode('P,Q\nQ,R\n\nR->Q'), 'x.txt', 0);
  assert.equal(JSON.parse(lossy.json).verdict, 'lossy');
  assert.equal(Buffer.from(lossy.result).toString('latin1'),
               'P,Q\r\nQ,R\r\n\r\nR->Q\r\n\r\nnem veszteségmentes');
});

test('the worker cuts an answer to what the page shows', async () => {
  const m = await create_lossless();
  // 60 schemes over 80 attributes: 4800 cells, which the JSON gives one by one.
  const out = lossless_call(m, new TextEncoder().encode(wide_lossy(60, 20)), 'x.txt', 1);
  const whole = JSON.parse(out.json);
  const e = whole.explanation, c = e.counterexample;
  assert.ok(c.cells && e.steps.length > 5 && whole.trace.length > 5);
  const start = whole.tableau.cells;
  const changed = [];
  c.cells.forEach((cells, i) => cells.forEach((symbol, j) => {
    if (symbol !== start[i][j]) changed.push({row: i + 1, column: j + 1, symbol});
  }));
  const sorted = (values) => [...new Set(values)].sort((a, b) => a - b);
  const rows = sorted(changed.map((x) => x.row)), columns = sorted(changed.map((x) => x.column));
  assert.ok(rows.length > 7 && columns.length > 5);

  const limits = {cells: 4000, rows: 7, columns: 5, steps: 5};
  const cut = fit_answer(JSON.parse(out.json), limits);
  assert.deepEqual(cut.explanation.steps, e.steps.slice(0, 5));
  assert.equal(cut.explanation.steps_left_out, e.steps_left_out + e.steps.length - 5);
  assert.deepEqual(cut.trace, whole.trace.slice(0, 5));
  assert.equal(cut.trace_left_out, whole.trace.length - 5);
  const k = cut.explanation.counterexample;
  assert.equal(k.cells, undefined);
  assert.deepEqual([k.changed_rows, k.changed_columns], [rows.length, columns.length]);
  assert.deepEqual([k.shown_rows, k.shown_columns], [rows.slice(0, 7), columns.slice(0, 5)]);
  const key = (x) => `${x.row},${x.column},${x.symbol}`;
  assert.deepEqual(k.changed.map(key).sort(),
                   changed.filter((x) => k.shown_rows.includes(x.row) &&
                                         k.shown_columns.includes(x.column)).map(key).sort());

  // Within the limits an answer stays as it is.
  const roomy = {cells: 10000, rows: 100, columns: 100, steps: 10000};
  assert.deepEqual(fit_answer(JSON.parse(out.json), roomy), whole);
});
