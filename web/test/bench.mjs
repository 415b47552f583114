// The page's time against the console tool's, on the benchmark's dense and
// path families at 1x: the best of three runs of the tool (a whole process,
// deciding only and with --explain, which chases to the end as the page
// does), of the module under node and of the page in Chromium (the time its
// worker takes, from the problem's bytes to the JSON and the result file).
//
//   node web/test/bench.mjs build/bin/lossless build-bench/bin/lossless_bench \
//       build-web/bin/lossless.js build-web/site
import {spawnSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync} from 'node:fs';
import {createRequire} from 'node:module';
import {tmpdir} from 'node:os';
import {dirname, join, resolve} from 'node:path';
import {fileURLToPath, pathToFileURL} from 'node:url';
import vm from 'node:vm';
import {chromium} from 'playwright-core';

const [tool, bench, module_js, site] = process.argv.slice(2).map((p) => resolve(p));
const here = dirname(fileURLToPath(import.meta.url));
vm.runInThisContext(readFileSync(join(here, '..', 'worker.js'), 'utf8'));
const create_lossless = createRequire(import.meta.url)(module_js);
const runs = 3;

function best(times) { return Math.min(...times); }

function native_ms(input, options) {
  const times = [];
  for (let k = 0; k < runs; ++k) {
    const started = process.hrtime.bigint();
    const run = spawnSync(tool, [...options, input, join(dirname(input), 'output.txt')],
                          {stdio: ['ignore', 'ignore', 'inherit'], maxBuffer: 1 << 30});
    if (run.status !== 0) throw new Error(`${tool} failed on ${input}`);
    times.push(Number(process.hrtime.bigint() - started) / 1e6);
  }
  return best(times);
}

const scratch = mkdtempSync(join(tmpdir(), 'lossless-bench-'));
const m = await create_lossless();
const browser = await chromium.launch({
  executablePath: process.env.LOSSLESS_CHROMIUM || '/usr/bin/chromium',
  args: process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [],
});
const page = await browser.newPage();
await page.goto(`${pathToFileURL(site).href}/index.html`);
await page.waitForFunction(() => answer && answer.json);

console.log('| family | tool ms | tool --explain ms | module in node ms | page ms | page / tool --explain |');
console.log('|---|---:|---:|---:|---:|---:|');
for (const family of ['dense', 'path']) {
  const input = join(scratch, `${family}.txt`);
  spawnSync(bench, ['--write', family, '1', input], {stdio: 'inherit'});
  const bytes = new Uint8Array(readFileSync(input));
  const node_times = [];
  for (let k = 0; k < runs; ++k) {
    const started = performance.now();
    lossless_call(m, bytes, input, 0);
    node_times.push(performance.now() - started);
  }
  const page_times = [];
  for (let k = 0; k < runs; ++k) {
    const name = `${family}-${k}.txt`;
    await page.setInputFiles('#picker', {name, mimeType: 'text/plain', buffer: Buffer.from(bytes)});
    page_times.push(await page.waitForFunction(
        (n) => answer && answer.json && answer.json.input === n && answer.data.ms, name,
        {timeout: 120000}).then((h) => h.jsonValue()));
  }
  const plain = native_ms(input, []), explained = native_ms(input, ['--explain']);
  const shown = best(page_times);
  console.log(`| ${family} 1x | ${plain.toFixed(1)} | ${explained.toFixed(1)} | ` +
              `${best(node_times).toFixed(1)} | ${shown.toFixed(1)} | ${(shown / explained).toFixed(2)} |`);
}
await browser.close();
rmSync(scratch, {recursive: true, force: true});
