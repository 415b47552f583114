// Problems too large for the page to show whole: the page answers while the
// worker chases, shows the rows and columns that matter, at most as many as
// it says, with the symbols the console tool's JSON gives, and shows a large
// file in part until its whole text is asked for.
//
//   LOSSLESS_SITE=build-web/site LOSSLESS_TOOL=build/bin/lossless \
//   LOSSLESS_CHROMIUM=/usr/bin/chromium node --test web/test/large_test.mjs
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import {mkdtempSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join, resolve} from 'node:path';
import {after, before, describe, test} from 'node:test';
import {launch, open_file, open_page, site_at} from './page_harness.mjs';
import {wide_lossy} from './problems.mjs';

const tool = resolve(process.env.LOSSLESS_TOOL);
const shown = {rows: 100, columns: 40, steps: 1000};  // steps.js

// A chain of n attributes, P1,P2 to P(n-1),Pn, whose dependencies copy
// each attribute back into the scheme before it, but for one in the middle:
// lossy, and each row takes every attribute back to the break or to the
// start, about n * n / 2 changed cells.
function broken_chain(n) {
  const schemes = [], deps = [];
  for (let i = 1; i < n; ++i) schemes.push(`P${i},P${i + 1}`);
  for (let i = 2; i < n; ++i) if (i !== n >> 1) deps.push(`P${i}->P${i - 1}`);
  return `${schemes.join('\n')}\n\n${deps.join('\n')}\n`;
}

// The console tool's JSON object for `text`, with `options`.
function native_json(text, options = []) {
  const dir = mkdtempSync(join(tmpdir(), 'lossless-'));
  try {
    writeFileSync(join(dir, 'input.txt'), text);
    const run = spawnSync(tool, ['--json', ...options, 'input.txt', 'output.txt'],
                          {cwd: dir, maxBuffer: 1 << 30});
    assert.equal(run.status, 0, run.stderr.toString());
    return JSON.parse(run.stdout.toString());
  } finally {
    rmSync(dir, {recursive: true, force: true});
  }
}

// The symbol of every cell of the final tableau `json` describes.
function final_symbols(json) {
  const changed = new Map(
      json.explanation.counterexample.changed.map((x) => [`${x.row},${x.column}`, x.symbol]));
  const held = json.schemes.map((s) => new Set(s.columns));
  return (i, j) => changed.get(`${i},${j}`) || (held[i - 1].has(j) ? `a${j}` : `b${i}${j}`);
}

// A table as shown: its column numbers (from the heads), and per row its
// number and symbols.
function table_of(page, selector) {
  return page.$eval(selector, (table) => {
    const columns = [...table.tHead.rows[0].cells].slice(1).map(
        (th) => answer.json.attributes.indexOf(th.textContent) + 1);
    const rows = [...table.tBodies[0].rows].map((tr) => ({
      row: Number(tr.dataset.row),
      cells: [...tr.cells].slice(1).map((td) => td.firstChild.textContent),
      changed: [...tr.cells].slice(1).map((td) => td.classList.contains('changed')),
    }));
    return {columns, rows};
  });
}

describe('large problems in the page', () => {
  let browser, server;

  before(async () => {
    browser = await launch();
    server = await site_at('file');
  });
  after(async () => {
    await browser.close();
    await server.close();
  });

  test('a large lossy problem: the page answers meanwhile, and shows what it says', async () => {
    const text = broken_chain(2000);
    const page = await open_page(browser, server.url);
    await page.evaluate(() => {
      window.longest_task = 0;
      new PerformanceObserver((list) => {
        for (const e of list.getEntries()) longest_task = Math.max(longest_task, e.duration);
      }).observe({type: 'longtask'});
    });
    await page.setInputFiles(
        '#picker', {name: 'chain.txt', mimeType: 'text/plain', buffer: Buffer.from(text)});
    await page.waitForSelector('#busy', {state: 'visible'});
    await page.click('#lang-hu');
    assert.equal(await page.locator('#problem-head').innerText(), 'Feladat');
    assert.equal(await page.locator('#working[role=status]').innerText(), 'Dolgozom…');
    assert.ok(await page.locator('#busy').isVisible(), 'the chase was still under way');
    await page.click('#lang-en');
    assert.equal(await page.locator('#working').innerText(), 'Working…');
    await page.waitForFunction(() => answer.json.input === 'chain.txt', null, {timeout: 120000});
    assert.equal(await page.locator('#working').textContent(), '');
    assert.equal(await page.locator('#verdict').innerText(), 'not lossless');

    const json = native_json(text);
    const c = json.explanation.counterexample;
    assert.equal(c.cells, undefined, 'the tool gives the changed cells alone');
    const rows = [...new Set(c.changed.map((x) => x.row))].sort((a, b) => a - b);
    const columns = [...new Set(c.changed.map((x) => x.column))].sort((a, b) => a - b);
    assert.ok(rows.length > shown.rows && columns.length > shown.columns);
    const final = final_symbols(json);
    const table = await table_of(page, '#counterexample');
    assert.deepEqual(table.columns, columns.slice(0, shown.columns));
    assert.deepEqual(table.rows.map((r) => r.row), rows.slice(0, shown.rows));
    for (const r of table.rows)
      assert.deepEqual(r.cells, table.columns.map((j) => final(r.row, j)), `row ${r.row}`);
    assert.equal(await page.locator('#counterexample-note').innerText(),
                 `r has 1999 rows and 2000 columns, more than the page shows: shown are ` +
                 `${shown.rows} rows and ${shown.columns} columns, from the ${rows.length} rows ` +
                 `and ${columns.length} columns where the chase changed a symbol.`);
    assert.match(await page.locator('#conclusion').innerText(), /holds the row a1 … a2000,/);

    // Each step shows its own cells, in a table no larger than the page says.
    const steps = await page.locator('#steps li').count();
    assert.equal(steps, json.explanation.steps.length + 1);
    for (let k = 1; k < steps; k += 13) {
      await page.locator('#steps li').nth(k).click();
      const s = json.explanation.steps[k - 1];
      const view = await table_of(page, '#tableau');
      assert.ok(view.rows.length <= shown.rows && view.columns.length <= shown.columns);
      const at = view.rows.find((r) => r.row === s.rows[0]);
      const j = view.columns.indexOf(s.column);
      assert.ok(at && j >= 0, `step ${k} shows its cell`);
      assert.deepEqual([at.cells[j], at.changed[j]], [s.new, true]);
    }
    assert.match(await page.locator('#table-note').innerText(),
                 /^The tableau has 1999 rows and 2000 columns, more than the page shows;/);
    assert.ok(await page.evaluate(() => longest_task) < 1000, 'no long task froze the page');
    assert.deepEqual(page.errors, []);
  });

  test('a counterexample of a few thousand cells shows its changed rows and columns', async () => {
    const text = wide_lossy(60, 20);  // 4800 cells, which the JSON gives one by one
    const json = native_json(text);
    const cells = json.explanation.counterexample.cells;
    const start = json.tableau.cells;
    const changed_rows = [], changed_columns = new Set();
    cells.forEach((row, i) => row.forEach((x, j) => {
      if (x === start[i][j]) return;
      if (!changed_rows.includes(i + 1)) changed_rows.push(i + 1);
      changed_columns.add(j + 1);
    }));
    const page = await open_page(browser, server.url);
    await open_file(page, 'mid.txt', text);
    const table = await table_of(page, '#counterexample');
    assert.deepEqual(table.rows.map((r) => r.row), changed_rows.slice(0, shown.rows));
    assert.deepEqual(table.columns,
                     [...changed_columns].sort((a, b) => a - b).slice(0, shown.columns));
    for (const r of table.rows)
      assert.deepEqual(r.cells, table.columns.map((j) => cells[r.row - 1][j - 1]), `row ${r.row}`);
    assert.match(await page.locator('#counterexample-note').innerText(),
                 new RegExp(`^r has 60 rows and 80 columns, .* from the ${changed_rows.length} rows`));

    // With no dependency nothing changes: r is the tableau as built, its
    // first rows and columns shown.
    const schemes = Array.from({length: 70}, (_, i) =>
        Array.from({length: 70}, (_, j) => `A${j}`).filter((_, j) => j !== i).join(','));
    await open_file(page, 'unchanged.txt', `${schemes.join('\n')}\n\n`);
    const built = await table_of(page, '#counterexample');
    assert.equal(built.rows.length, 8);
    assert.equal(built.columns.length, 8);
    assert.deepEqual(built.rows[1].cells.slice(0, 3), ['a1', 'b22', 'a3']);
    assert.equal(await page.locator('#counterexample-note').innerText(),
                 'r has 70 rows and 70 columns, more than the page shows. The chase changed no ' +
                 'symbol: r is the tableau as built, whose first rows and columns are shown.');
    assert.deepEqual(page.errors, []);
  });

  test('a long full chase lists its first identifications and says how many are left out',
       async () => {
         const text = broken_chain(400);
         const page = await open_page(browser, server.url);
         await page.check('#full-chase');
         await open_file(page, 'chain.txt', text, 60000);
         await page.waitForFunction(() => answer.json.trace);
         const trace = native_json(text, ['--trace']).trace;
         assert.ok(trace.length > shown.steps);
         assert.equal(await page.locator('#steps li').count(), shown.steps + 1);
         assert.equal(await page.locator('#steps-note').innerText(),
                      `… and ${trace.length - shown.steps} more steps, left out here.`);
         await page.locator('#steps li').last().click();
         const last = trace[shown.steps - 1];
         const view = await table_of(page, '#tableau');
         const at = view.rows.find((r) => r.row === last.rows[0]);
         assert.equal(at.cells[view.columns.indexOf(last.column)], last.new);
         assert.deepEqual(page.errors, []);
       });

  test('a large file is shown in part until its whole text is asked for', async () => {
    // A name with a space at its end on the last scheme's line: a warning there.
    const text = wide_lossy(150, 100).replace(/\n\n/, ' \n\n');
    const bytes = Buffer.from(text);
    assert.ok(bytes.length > 256 * 1024);
    const page = await open_page(browser, server.url);
    await open_file(page, 'wide.txt', bytes, 30000);
    assert.equal(await page.locator('#verdict').innerText(), 'not lossless');
    assert.deepEqual(Buffer.from(await page.evaluate(() => [...answer.bytes])), bytes);
    const part = await page.inputValue('#editor');
    assert.ok(part.length <= 32 * 1024 && part.length > 0 && text.startsWith(part));
    assert.ok(part.endsWith('\n'), 'the part ends where a line ends');
    assert.ok(await page.locator('#editor').evaluate((e) => e.readOnly));
    assert.ok(await page.locator('#part').isVisible());
    assert.equal(await page.getAttribute('#editor', 'aria-describedby'), 'part');

    // The warning's line is past the part: going there shows the whole.
    const warning = page.locator('#messages li.warning');
    assert.match(await warning.innerText(), /^line 150 warning: /);
    await warning.locator('button').click();
    assert.equal(await page.inputValue('#editor'), text);
    assert.ok(await page.locator('#part').isHidden());
    assert.ok(!await page.locator('#editor').evaluate((e) => e.readOnly));
    const line_150 = text.split('\n').slice(0, 149).join('\n').length + 1;
    assert.equal(await page.$eval('#editor', (e) => e.selectionStart), line_150);
    assert.deepEqual(await page.locator('#gutter .warning').allInnerTexts(), ['150']);

    // Shown whole, it is edited as any other.
    await page.keyboard.press('Control+End');
    await page.keyboard.type('A0->A2\n');
    await page.waitForFunction(() => new TextDecoder().decode(answer.bytes).endsWith('A0->A2\n'),
                               null, {timeout: 30000});
    assert.deepEqual(page.errors, []);
  });

  test('the gutter numbers the lines in sight of a long problem', async () => {
    const schemes = Array.from({length: 3000}, (_, i) => `A${i + 1},B${i + 1}`);
    schemes[2499] += ' ';
    const text = `${schemes.join('\n')}\n\nA1->B1\n`;
    const last = String(text.split('\n').length);
    const page = await open_page(browser, server.url);
    await open_file(page, 'path.txt', text, 30000);
    const numbers = () => page.$eval('#gutter', (g) => g.textContent.split('\n').filter((n) => n));
    const heights = () => page.evaluate(
        () => ['gutter', 'editor'].map((id) => document.getElementById(id).offsetHeight));
    assert.equal((await numbers())[0], '1');
    const [gutter, area] = await heights();
    assert.equal(gutter, area, 'the gutter is as tall as the text area');
    const before = (await numbers()).length;
    await page.$eval('#editor', (e) => { e.style.height = `${2 * e.offsetHeight}px`; });
    await page.waitForFunction((n) => document.getElementById('gutter').textContent.split('\n')
                                          .filter((x) => x).length > n, 1.5 * before);
    const [taller, resized] = await heights();
    assert.equal(taller, resized, 'the gutter follows the text area');
    assert.ok(resized > 1.9 * area);
    await page.locator('#messages li.warning button').click();
    const seen = (await numbers()).map(Number);
    assert.ok(seen.includes(2500) && seen.length < 40, `lines ${seen[0]}-${seen.at(-1)}`);
    assert.deepEqual(await page.locator('#gutter .warning').allInnerTexts(), ['2500']);
    const top = await page.$eval('#editor', (e) => {
      e.scrollTop = e.scrollHeight;
      return new Promise((done) => requestAnimationFrame(() => done(e.scrollTop)));
    });
    assert.ok(top > 0);
    await page.waitForFunction(
        (n) => document.getElementById('gutter').textContent.split('\n').includes(n), last);
    assert.deepEqual(page.errors, []);
  });
});
