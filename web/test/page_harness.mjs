// What the page's browser tests share: the system's Chromium, the built site
// from the disk or from a static server on 127.0.0.1, a page opened on it
// with its errors noted, and waiting for the page's answer.
import {resolve} from 'node:path';
import {pathToFileURL} from 'node:url';
import {chromium} from 'playwright-core';
import {serve} from './static_server.mjs';

export const site = resolve(process.env.LOSSLESS_SITE);

export function launch() {
  return chromium.launch({
    executablePath: process.env.LOSSLESS_CHROMIUM || '/usr/bin/chromium',
    args: process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [],
  });
}

// The site's address from `origin`, 'file' or 'http': {url, close()}, url
// ending with "/".
export async function site_at(origin) {
  if (origin === 'http') return serve(site);
  return {url: pathToFileURL(site).href + '/', close: async () => {}};
}

// A new page of `browser` at `url` + index.html + `fragment`, in a context
// of `locale` with `options` (playwright's), once it shows its first
// answer. page.errors collects its errors; the URL of every request it
// makes goes to `requests`.
export async function open_page(browser, url, {fragment = '', locale = 'en-US', options = {},
                                               requests = []} = {}) {
  const context = await browser.newContext({locale, acceptDownloads: true, ...options});
  const page = await context.newPage();
  const errors = [];
  page.on('request', (r) => requests.push(r.url()));
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  page.errors = errors;
  await page.goto(`${url}index.html${fragment}`);
  await decided(page);
  return page;
}

// Waits until the page shows the answer for the input file `name` (any
// answer without one).
export async function decided(page, name, timeout = 10000) {
  await page.waitForFunction(
      (n) => answer && answer.json && (!n || answer.json.input === n), name, {timeout});
}

// Types `text` into the emptied editor and waits for its answer.
export async function type_problem(page, text) {
  await page.fill('#editor', '');
  await page.focus('#editor');
  await page.keyboard.type(text);
  await page.waitForFunction(
      (t) => answer && answer.json && new TextDecoder().decode(answer.bytes) === t, text);
}

// Sets `text` into the editor at once, as a paste does, and waits for its
// answer.
export async function paste_problem(page, text) {
  await page.fill('#editor', text);
  await page.waitForFunction(
      (t) => answer && answer.json && new TextDecoder().decode(answer.bytes) === t, text);
}

// Opens the file `name` holding `bytes` with the page's file picker and
// waits for its answer.
export async function open_file(page, name, bytes, timeout = 10000) {
  await page.setInputFiles('#picker', {name, mimeType: 'text/plain', buffer: Buffer.from(bytes)});
  await decided(page, name, timeout);
}

// Chooses the worked example `id` from the menu and waits for its answer.
export async function choose_example(page, id) {
  await page.selectOption('#examples', id);
  await decided(page, `${id}.txt`);
}
