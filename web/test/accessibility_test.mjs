// The page for people who use the keyboard alone, a screen reader or a
// small screen: axe-core's checks of WCAG 2 A and AA (contrast included) and
// its best practices on the page in each of its states, and every control
// reached and used with Tab, the arrow keys, Enter and Space, its focus
// outlined.
//
//   LOSSLESS_SITE=build-web/site LOSSLESS_CHROMIUM=/usr/bin/chromium \
//   node --test web/test/accessibility_test.mjs
import assert from 'node:assert/strict';
import {createRequire} from 'node:module';
import {after, before, describe, test} from 'node:test';
import {
  choose_example, decided, launch, open_file, open_page, paste_problem, site_at,
} from './page_harness.mjs';
import {long_path, wide_lossy} from './problems.mjs';

const axe_script = createRequire(import.meta.url).resolve('axe-core/axe.min.js');
const axe_tags = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22aa', 'best-practice'];

// The page's states: [name, what brings the page there, open_page's options].
const states = [
  ['as it opens', async () => {}],
  ['a lossless example at a middle step', async (page) => {
    await choose_example(page, 'five-schemes');
    await page.locator('#steps li').nth(2).click();
  }],
  ['a lossy example and its counterexample', async (page) => {
    await choose_example(page, 'emp-proj-lossy');
  }],
  ['a lossy problem at its step', async (page) => {
    await paste_problem(page, 'A,B\nB,C\nC,D\n\nB->C\n');
    await page.locator('#steps li').nth(1).click();
  }],
  ['a warning at its line', async (page) => {
    await paste_problem(page, 'A,B \nB,C\n\nB->C\n');
  }],
  ['an error at its line', async (page) => {
    await paste_problem(page, 'A,B\nB,C\n\nB->C\nX->A\n');
  }],
  ['in Hungarian, lossy', async (page) => {
    await choose_example(page, 'teaching-lossy');
  }, {locale: 'hu-HU'}],
  ['on a phone, lossy', async (page) => {
    await choose_example(page, 'emp-proj-lossy');
  }, {options: {viewport: {width: 390, height: 844}}}],
  ['the full chase at a middle step', async (page) => {
    await choose_example(page, 'five-schemes');
    await page.check('#full-chase');
    await page.waitForFunction(() => answer.json.trace);
    await page.locator('#steps li').nth(3).click();
  }],
  ['working, with its Stop button', async (page) => {
    await page.setInputFiles(
        '#picker', {name: 'long.txt', mimeType: 'text/plain', buffer: Buffer.from(long_path(3000))});
    await page.waitForSelector('#busy', {state: 'visible'});
  }],
  ['a problem larger than the page shows', async (page) => {
    await open_file(page, 'wide.txt', wide_lossy(150, 100), 30000);
  }],
  ['a table copied and the link shared', async (page) => {
    await page.click('#copy-latex');
    await page.click('#share');
  }],
];

describe('the page for the keyboard, screen readers and small screens', () => {
  let browser, server;

  before(async () => {
    browser = await launch();
    server = await site_at('http');
  });
  after(async () => {
    await browser.close();
    await server.close();
  });

  // The page's shipped Content-Security-Policy allows no script of a test,
  // so this context lets axe-core in.
  const open = (options = {}) =>
      open_page(browser, server.url, {...options, options: {bypassCSP: true, ...options.options}});

  for (const [name, reach, options] of states) {
    test(`axe finds no violation: ${name}`, async () => {
      const page = await open(options);
      await reach(page);
      await page.addScriptTag({path: axe_script});
      const found = await page.evaluate(
          (tags) => axe.run(document, {runOnly: {type: 'tag', values: tags}}), axe_tags);
      const violations = found.violations.map(
          (v) => `${v.id}: ${v.help} at ${v.nodes.map((n) => n.target.join(' ')).join('; ')}`);
      assert.deepEqual(violations, []);
      assert.ok(found.passes.some((p) => p.id === 'color-contrast'), 'contrast was checked');
      assert.deepEqual(page.errors, []);
    });
  }

  // The focused element, the outline that shows it (a file input's on its
  // label) and the selected step.
  const focus = (page) => page.evaluate(() => {
    const e = document.activeElement;
    const style = getComputedStyle(e.id === 'picker' ? e.closest('label') : e);
    return {
      id: e.id, outline: style.outlineStyle, width: parseFloat(style.outlineWidth),
      step: document.querySelector('#steps [aria-selected=true]').dataset.step,
      caption: document.getElementById('tableau').caption.textContent,
    };
  });

  // Presses `key` until the element `id` has the focus, and checks that
  // every element on the way showed an outline of 2px at least.
  async function press_to(page, id, key = 'Tab') {
    for (let k = 0; k < 40; ++k) {
      await page.keyboard.press(key);
      const now = await focus(page);
      assert.notEqual(now.outline, 'none', `${now.id} shows its focus`);
      assert.ok(now.width >= 2, `${now.id}'s outline is wide enough`);
      if (now.id === id) return now;
    }
    assert.fail(`${key} never reached #${id}`);
  }

  test('every control is reached and used with the keyboard alone', async () => {
    const page = await open();
    const heading = () => page.locator('#problem-head').innerText();

    await press_to(page, 'lang-hu');
    await page.keyboard.press('Enter');
    assert.equal(await heading(), 'Feladat');
    await press_to(page, 'lang-en', 'Shift+Tab');
    await page.keyboard.press('Space');
    assert.equal(await heading(), 'Problem');

    await press_to(page, 'examples');
    await page.keyboard.press('ArrowDown');
    await decided(page, 'five-schemes.txt');
    await press_to(page, 'picker');
    await press_to(page, 'editor');
    await page.keyboard.press('Control+End');
    await page.keyboard.type('A->B\n');
    await page.waitForFunction(() => new TextDecoder().decode(answer.bytes).endsWith('A->B\n'));

    await press_to(page, 'download');
    const [download] = await Promise.all([page.waitForEvent('download'),
                                          page.keyboard.press('Enter')]);
    assert.equal(download.suggestedFilename(), 'output.txt');

    const count = await page.locator('#steps li').count();
    assert.ok(count > 3, 'the example has steps to go through');
    assert.equal((await press_to(page, 'step-0')).step, '0');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    assert.deepEqual(await focus(page), {
      id: 'step-2', outline: 'solid', width: 3, step: '2',
      caption: `The tableau after step 2 of ${count - 1}.`,
    });
    await page.keyboard.press('End');
    assert.equal((await focus(page)).step, String(count - 1));
    await page.keyboard.press('Home');
    await page.keyboard.press('ArrowRight');
    assert.equal((await focus(page)).step, '1');

    // Previous keeps the focus at the first step, where it has nothing to do.
    await press_to(page, 'previous');
    await page.keyboard.press('Enter');
    assert.equal((await focus(page)).step, '0');
    await page.keyboard.press('Space');
    assert.deepEqual([(await focus(page)).id, (await focus(page)).step], ['previous', '0']);
    assert.equal(await page.getAttribute('#previous', 'aria-disabled'), 'true');
    await press_to(page, 'next');
    await page.keyboard.press('Enter');
    await page.keyboard.press('Enter');
    assert.equal((await focus(page)).step, '2');

    await press_to(page, 'copy-markdown');
    await page.keyboard.press('Enter');
    assert.match(await page.inputValue('#copied'), /^\| scheme \|/);
    assert.deepEqual(page.errors, []);
  });

  test('a table wider than its frame scrolls with the keyboard', async () => {
    const page = await open({options: {viewport: {width: 390, height: 844}}});
    await choose_example(page, 'emp-proj-lossy');
    const frame = page.locator('#conclusion .table-frame');
    await page.waitForFunction(() => document.querySelector('#conclusion .table-frame[tabindex]'));
    assert.equal(await frame.getAttribute('role'), 'region');
    assert.equal(await frame.getAttribute('aria-labelledby'), 'counterexample-caption');
    // The frame says it scrolls, in a line that stays in view as it does.
    const hint = page.locator('#counterexample-scroll-hint');
    assert.equal(await frame.getAttribute('aria-describedby'), 'counterexample-scroll-hint');
    assert.ok(await hint.isVisible());
    assert.match(await hint.textContent(), /scroll it sideways/);
    const hint_left = async () => (await hint.boundingBox()).x;
    const left_before = await hint_left();
    await frame.focus();
    await page.keyboard.press('ArrowRight');
    await page.waitForFunction(
        () => document.querySelector('#conclusion .table-frame').scrollLeft > 0);
    assert.equal(await hint_left(), left_before);
    await page.setViewportSize({width: 1100, height: 844});
    await page.waitForFunction(
        () => !document.querySelector('#conclusion .table-frame').hasAttribute('tabindex'));
    assert.ok(await hint.isHidden());
    assert.equal(await frame.getAttribute('aria-describedby'), null);
  });
});
