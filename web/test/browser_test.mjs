// The page in a real browser: the system's Chromium driven by playwright-core,
// on the built site opened from the disk (file://) and from a static server
// on 127.0.0.1. Each test types, clicks and reads as a person would.
//
//   LOSSLESS_SITE=build-web/site LOSSLESS_TOOL=build/bin/lossless \
//   LOSSLESS_CHROMIUM=/usr/bin/chromium node --test web/test/browser_test.mjs
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join, resolve} from 'node:path';
import {after, before, describe, test} from 'node:test';
import {createRequire} from 'node:module';
import {
  choose_example, decided, launch, open_file, open_page, paste_problem, site_at, type_problem,
} from './page_harness.mjs';

const tool = resolve(process.env.LOSSLESS_TOOL);
const worked_examples = createRequire(import.meta.url)('../examples.js');

// The native tool's result file for `bytes`.
function native_result(bytes) {
  const dir = mkdtempSync(join(tmpdir(), 'lossless-'));
  try {
    writeFileSync(join(dir, 'input.txt'), bytes);
    const run = spawnSync(tool, ['input.txt', 'output.txt'], {cwd: dir});
    assert.equal(run.status, 0, run.stderr.toString());
    return readFileSync(join(dir, 'output.txt'));
  } finally {
    rmSync(dir, {recursive: true, force: true});
  }
}

// Problems whose result files the page must write byte for byte: line
// breaks of either kind, a last line without one, Latin-2 and UTF-8 names,
// a lone CR, lines after the dependencies, a 0x1A that ends the data.
const downloads = [
  ['lf.txt', 'P,Q\nQ,R\n\nQ->R\n'],
  ['crlf.txt', 'A,B\r\nB,C\r\n\r\nB->C\r\n'],
  ['no-break.txt', 'A,B\nB,C\n\nC->B'],
  ['latin2.txt', Buffer.from('N\xe9v,Kor\nKor,V\xe1ros\n\nKor->V\xe1ros\n', 'latin1')],
  ['utf8.txt', 'Név,Kor\nKor,Város\n\nKor->Város\n'],
  ['lone-cr.txt', 'A,B\rC\nB,C\n\nB->C\n'],
  ['after.txt', 'A,B\nB,C\n\nB->C\n\nnotes that the tool does not read\n'],
  ['end-of-data.txt', 'A,B\nB,C\n\nB->C\n\x1aA->B\n'],
].map(([name, text]) => [name, Buffer.isBuffer(text) ? text : Buffer.from(text)]);

for (const origin of ['file', 'http']) {
  describe(`the page from ${origin}`, () => {
    let browser, server, url;
    const requests = [];

    before(async () => {
      browser = await launch();
      server = await site_at(origin);
      url = server.url;
    });
    after(async () => {
      await browser.close();
      await server.close();
    });

    // A new page at `fragment`, in a context of `locale`, its requests noted.
    const open = (fragment = '', locale = 'en-US') =>
        open_page(browser, url, {fragment, locale, requests});

    const text_of = (page, selector) => page.locator(selector).innerText();

    test('typing a problem shows its verdict', async () => {
      const page = await open();
      for (const [text, verdict] of [
        ['A,B\nB,C\n\nB->C\n', 'lossless'],
        ['A,B\nB,C\n\nC->B\n', 'not lossless'],
        ['A,B,C\n\n', 'lossless'],
      ]) {
        await type_problem(page, text);
        assert.equal(await text_of(page, '#verdict'), verdict, text);
      }
      assert.match(await text_of(page, '#verdict-detail'), /^The result file says: veszteségmentes/);
      assert.deepEqual(page.errors, []);
    });

    test('the starting tableau has the schemes as rows and the attributes as columns', async () => {
      const page = await open();
      await type_problem(page, 'Q,R\nP,Q,S\n\nQ->R\n');
      const heads = await page.locator('#tableau thead th').allInnerTexts();
      assert.deepEqual(heads, ['scheme', 'P', 'Q', 'R', 'S']);
      const rows = await page.locator('#tableau tbody tr').evaluateAll(
          (trs) => trs.map((tr) => [...tr.children].map((c) => c.firstChild.textContent)));
      assert.deepEqual(rows, [['1 (Q,R)', 'b11', 'a2', 'a3', 'b14'],
                              ['2 (P,Q,S)', 'a1', 'a2', 'b23', 'a4']]);
    });

    test('a warning and an error point at their lines', async () => {
      const page = await open();
      await type_problem(page, 'A,B \nB,C\n\nB->C\n');
      const warning = page.locator('#messages li.warning');
      assert.match(await warning.innerText(), /^line 1 warning: name 'B ' /);
      assert.deepEqual(await page.locator('#gutter .warning').allInnerTexts(), ['1']);
      await warning.locator('button').click();
      assert.deepEqual(await page.$eval('#editor', (e) => [e.selectionStart, e.selectionEnd]),
                       [0, 4]);
      assert.equal(await page.evaluate(() => document.activeElement.id), 'editor');

      await type_problem(page, 'A,B\nB,C\n\nB->C\nX->A\n');
      assert.equal(await page.locator('#messages li.error').innerText(),
                   "line 5 error: dependency names 'X', which no scheme holds");
      assert.deepEqual(await page.locator('#gutter .error').allInnerTexts(), ['5']);
      assert.equal(await text_of(page, '#verdict'), 'no verdict');
      assert.ok(await page.locator('#download').isDisabled());
    });

    test('the result file downloaded is the console tool\'s, byte for byte', async () => {
      const page = await open();
      for (const [name, bytes] of downloads) {
        await page.setInputFiles('#picker', {name, mimeType: 'text/plain', buffer: bytes});
        await decided(page, name);
        const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download')]);
        assert.equal(download.suggestedFilename(), 'output.txt');
        assert.deepEqual(readFileSync(await download.path()), native_result(bytes), name);
      }
    });

    test('the share link opens the same problem, its bytes as they were', async () => {
      const page = await open();
      const [name, bytes] = downloads[3];
      await page.setInputFiles('#picker', {name, mimeType: 'text/plain', buffer: bytes});
      await decided(page, name);
      await page.click('#share');
      const link = page.url();
      assert.match(link, /#p=[A-Za-z0-9_-]+$/);
      const again = await open(link.slice(link.indexOf('#')));
      assert.equal(await again.inputValue('#editor'), await page.inputValue('#editor'));
      assert.equal(await text_of(again, '#verdict'), 'lossless');
      const [download] = await Promise.all([again.waitForEvent('download'), again.click('#download')]);
      assert.deepEqual(readFileSync(await download.path()), native_result(bytes));
    });

    test('the share link keeps the bytes of a file and of typed text, whatever they hold', async () => {
      const page = await open();
      const typed = 'Név,Kor\nKor,Ősz,Város\n\nKor->Ősz\n';
      for (const [name, bytes, enter] of [
        ['crlf.txt', downloads[1][1], () => open_file(page, 'crlf.txt', downloads[1][1])],
        ['input2k.txt', Buffer.from(typed), () => paste_problem(page, typed)],
      ]) {
        await enter();
        await page.click('#share');
        const link = page.url();
        const again = await open(link.slice(link.indexOf('#')));
        assert.deepEqual(Buffer.from(await again.evaluate(() => [...answer.bytes])), bytes, name);
        const [download] = await Promise.all([again.waitForEvent('download'), again.click('#download')]);
        assert.deepEqual(readFileSync(await download.path()), native_result(bytes), name);
      }
    });

    test('a file dropped on the editor is taken as its bytes', async () => {
      const page = await open();
      const [, bytes] = downloads[3];
      const files = await page.evaluateHandle((b) => {
        const data = new DataTransfer();
        data.items.add(new File([new Uint8Array(b)], 'dropped.txt', {type: 'text/plain'}));
        return data;
      }, [...bytes]);
      await page.dispatchEvent('#frame', 'dragover', {dataTransfer: files});
      assert.ok(await page.locator('#frame.dropping').isVisible());
      await page.dispatchEvent('#frame', 'drop', {dataTransfer: files});
      await decided(page, 'dropped.txt');
      assert.ok(await page.locator('#frame:not(.dropping)').isVisible());
      assert.deepEqual(Buffer.from(await page.evaluate(() => [...answer.bytes])), bytes);
      assert.equal(await page.inputValue('#editor'), 'Név,Kor\nKor,Város\n\nKor->Város\n');
      const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download')]);
      assert.deepEqual(readFileSync(await download.path()), native_result(bytes));
    });

    test('each worked example has the verdict its name says', async () => {
      const page = await open();
      for (const example of worked_examples) {
        await choose_example(page, example.id);
        const verdict = example.en.endsWith('(lossless)') ? 'lossless' : 'not lossless';
        assert.equal(await text_of(page, '#verdict'), verdict, example.id);
      }
    });

    test('the tableau copied as Markdown and LaTeX, its names escaped', async () => {
      const page = await open();
      await page.context().grantPermissions(['clipboard-read', 'clipboard-write']);
      await paste_problem(page, 'A_1,B|C\nB|C,50%,<x>&y\n\nB|C->50%\n');
      await page.locator('#steps li').nth(1).click();
      // In LaTeX's text fonts | < > print other signs; named, they print as typed.
      const copies = [
        ['#copy-markdown',
         '| scheme | 50% | \\<x>&y | A\\_1 | B\\|C |\n| --- | --- | --- | --- | --- |\n' +
         '| 1 (A\\_1,B\\|C) | **a1** | b12 | a3 | a4 |\n' +
         '| 2 (50%,\\<x>&y,B\\|C) | a1 | a2 | b23 | a4 |\n'],
        ['#copy-latex',
         '\\begin{tabular}{l|cccc}\n' +
         'scheme & 50\\% & \\textless{}x\\textgreater{}\\&y & A\\_1 & B\\textbar{}C \\\\ \\hline\n' +
         '1 (A\\_1,B\\textbar{}C) & $\\mathbf{a_{1}}$ & $b_{12}$ & $a_{3}$ & $a_{4}$ \\\\\n' +
         '2 (50\\%,\\textless{}x\\textgreater{}\\&y,B\\textbar{}C) & $a_{1}$ & $a_{2}$ & $b_{23}$ & ' +
         '$a_{4}$ \\\\\n\\end{tabular}\n'],
      ];
      for (const [button, text] of copies) {
        await page.click(button);
        assert.equal(await page.inputValue('#copied'), text, button);
        assert.equal(await page.evaluate(() => navigator.clipboard.readText()), text, button);
      }
    });

    test('the language follows the browser and the switch', async () => {
      const hu = await open('', 'hu-HU');
      assert.equal(await text_of(hu, '#problem-head'), 'Feladat');
      assert.equal(await text_of(hu, '#verdict'), 'veszteségmentes');
      assert.equal(await hu.getAttribute('html', 'lang'), 'hu');
      await hu.click('#lang-en');
      assert.equal(await text_of(hu, '#problem-head'), 'Problem');
      assert.equal(await text_of(hu, '#verdict'), 'lossless');
      assert.equal(await text_of(hu, '#steps li:first-child'), 'The tableau as built');
      await hu.click('#lang-hu');
      assert.equal(await text_of(hu, '#steps li:first-child'), 'A kiinduló tábla');
      assert.equal(await hu.getAttribute('#lang-hu', 'aria-pressed'), 'true');
    });

    // The tableau as shown: per row its symbols, and the marks.
    function shown(page) {
      return page.$eval('#tableau', (table) => {
        const rows = [...table.tBodies[0].rows];
        return {
          cells: rows.map((tr) => [...tr.cells].slice(1).map((td) => td.firstChild.textContent)),
          agree: rows.filter((tr) => tr.classList.contains('agree')).map((tr) => Number(tr.dataset.row)),
          complete: rows.filter((tr) => tr.classList.contains('complete')).map((tr) => Number(tr.dataset.row)),
          changed: rows.flatMap((tr) => [...tr.cells].slice(1).flatMap(
              (td, j) => td.classList.contains('changed') ? [`${tr.dataset.row},${j + 1}`] : [])),
        };
      });
    }

    test('stepping through a lossless explanation marks the agreeing rows and changed cells', async () => {
      const page = await open();
      await type_problem(page, 'A,B\nB,C\nC,D\n\nC->D\nB->C\n');
      assert.match(await text_of(page, '#steps-lead'),
                   /^The steps the verdict needs, in the order of the chase\. /);
      assert.deepEqual(await page.locator('#steps li').allInnerTexts(), [
        'The tableau as built',
        'pass 1, B->C: rows 1 and 2 agree on B; row 1, column C: b13 becomes a3',
        'pass 2, C->D: rows 1 and 3 agree on C; row 1, column D: b14 becomes a4',
      ]);
      assert.deepEqual(await shown(page), {
        cells: [['a1', 'a2', 'b13', 'b14'], ['b21', 'a2', 'a3', 'b24'], ['b31', 'b32', 'a3', 'a4']],
        agree: [], complete: [], changed: [],
      });
      await page.locator('#steps li').nth(1).click();
      assert.deepEqual(await shown(page), {
        cells: [['a1', 'a2', 'a3', 'b14'], ['b21', 'a2', 'a3', 'b24'], ['b31', 'b32', 'a3', 'a4']],
        agree: [1, 2], complete: [], changed: ['1,3'],
      });
      await page.keyboard.press('ArrowDown');
      assert.deepEqual(await shown(page), {
        cells: [['a1', 'a2', 'a3', 'a4'], ['b21', 'a2', 'a3', 'b24'], ['b31', 'b32', 'a3', 'a4']],
        agree: [1, 3], complete: [1], changed: ['1,4'],
      });
      assert.ok(await page.locator('#next').isDisabled());
      assert.equal(await text_of(page, '#complete-row'),
                   'Row 1 (A,B) now holds distinguished symbols only.');
      await page.click('#previous');
      assert.deepEqual((await shown(page)).changed, ['1,3']);
      assert.equal(await page.getAttribute('#steps li:nth-child(2)', 'aria-selected'), 'true');
      await page.click('#copy-markdown');
      assert.equal(await page.inputValue('#copied'),
                   '| scheme | A | B | C | D |\n| --- | --- | --- | --- | --- |\n' +
                   '| 1 (A,B) | a1 | a2 | **a3** | b14 |\n| 2 (B,C) | b21 | a2 | a3 | b24 |\n' +
                   '| 3 (C,D) | b31 | b32 | a3 | a4 |\n');
      await page.click('#copy-latex');
      assert.match(await page.inputValue('#copied'),
                   /^\\begin\{tabular\}\{l\|cccc\}\n.*\n1 \(A,B\) & \$a_\{1\}\$ & \$a_\{2\}\$ & \$\\mathbf\{a_\{3\}\}\$ & \$b_\{14\}\$ \\\\\n/);
    });

    test('a lossy explanation ends with the counterexample relation', async () => {
      const page = await open();
      await type_problem(page, 'A,B\nB,C\nC,D\n\nB->C\n');
      assert.match(await text_of(page, '#steps-lead'), /^The steps of the chase, in its order\. /);
      await page.locator('#steps li').nth(1).click();
      assert.deepEqual((await shown(page)).changed, ['1,3']);
      const rows = await page.locator('#counterexample tbody tr').evaluateAll(
          (trs) => trs.map((tr) => [...tr.cells].map((c) => c.firstChild.textContent)));
      assert.deepEqual(rows, [['1 (A,B)', 'a1', 'a2', 'a3', 'b14'],
                              ['2 (B,C)', 'b21', 'a2', 'a3', 'b24'],
                              ['3 (C,D)', 'b31', 'b32', 'a3', 'a4']]);
      assert.match(await text_of(page, '#conclusion'),
                   /holds the row a1 a2 a3 a4, which r lacks\. So the decomposition is not lossless\./);
    });

    test('the full chase steps through every identification, the rows that change along marked', async () => {
      const page = await open();
      await type_problem(page, 'B\nB,C\nA,C,D\n\nB->A\nC->A\n');
      await page.check('#full-chase');
      await page.waitForFunction(() => answer && answer.json && answer.json.trace);
      assert.equal(await page.locator('#steps li').count(), 3);
      await page.locator('#steps li').nth(2).click();
      assert.deepEqual(await shown(page), {
        cells: [['a1', 'a2', 'b13', 'b14'], ['a1', 'a2', 'a3', 'b24'], ['a1', 'b32', 'a3', 'a4']],
        agree: [2, 3], complete: [], changed: ['1,1', '2,1'],
      });
      await page.uncheck('#full-chase');
      await page.waitForFunction(() => answer && answer.json && !answer.json.trace);
      assert.deepEqual(page.errors, []);
    });

    test('a long chase says that it is working, and can be stopped', async () => {
      const page = await open();
      // The path's dependencies last link first: a pass per link.
      const n = 3000, schemes = [], deps = [];
      for (let i = 1; i < n; ++i) schemes.push(`P${i},P${i + 1}`);
      for (let i = n - 1; i >= 1; --i) deps.push(`P${i}->P${i + 1}`);
      const long = Buffer.from(`${schemes.join('\n')}\n\n${deps.join('\n')}\n`);
      await page.setInputFiles('#picker', {name: 'long.txt', mimeType: 'text/plain', buffer: long});
      await page.waitForSelector('#busy', {state: 'visible'});
      assert.match(await text_of(page, '#busy'), /^Working…\s+Stop$/);
      await page.click('#stop');
      assert.ok(await page.locator('#busy').isHidden());
      assert.equal(await text_of(page, '#verdict'), 'Stopped. Change the problem to decide again.');
      await type_problem(page, 'A,B\nB,C\n\nB->C\n');
      assert.equal(await text_of(page, '#verdict'), 'lossless');
    });

    test('the page fits a phone\'s width', async () => {
      const page = await open();
      await page.setViewportSize({width: 390, height: 844});
      assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= 390));
      assert.equal(await page.evaluate(() => window.scrollY), 0);
      // Wide tables scroll in their frames, not the page.
      await choose_example(page, 'emp-proj-lossy');
      assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= 390));
    });

    test('no request leaves the page', async () => {
      const page = await open();
      const refused = await page.evaluate(
          () => fetch('http://127.0.0.1:9/').then(() => 'fetched', (e) => 'refused'));
      assert.equal(refused, 'refused');
      assert.ok(requests.length > 0);
      const own = requests.filter((r) => !r.startsWith(url) && !r.startsWith('blob:') &&
                                         !r.startsWith('data:'));
      assert.deepEqual(own, []);
    });
  });
}
