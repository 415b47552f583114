// The README's picture of the page: the built site opened from the disk in
// the system's Chromium, on a worked example, at the last step of its
// explanation.
//
//   node web/test/screenshot.mjs build-web/site doc/page.png
import {resolve} from 'node:path';
import {pathToFileURL} from 'node:url';
import {chromium} from 'playwright-core';

const [site, output] = process.argv.slice(2).map((p) => resolve(p));
const browser = await chromium.launch({
  executablePath: process.env.LOSSLESS_CHROMIUM || '/usr/bin/chromium',
  args: process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [],
});
const page = await (await browser.newContext({locale: 'en-US', viewport: {width: 1100, height: 900}}))
                 .newPage();
await page.goto(`${pathToFileURL(site).href}/index.html`);
await page.selectOption('#examples', 'five-schemes');
await page.waitForFunction(() => answer && answer.json && answer.json.input === 'five-schemes.txt');
await page.focus('#steps li:first-child');
await page.keyboard.press('End');
await page.screenshot({path: output, fullPage: true});
await browser.close();
