// The playground in headless Chromium, compared byte for byte with the
// command-line interpreter running the same source on the same input.
import assert from 'node:assert/strict';
import {existsSync, readdirSync, readFileSync} from 'node:fs';
import {join} from 'node:path';
import {after, before, describe, test} from 'node:test';

import {examplesDir, launchBrowser, programOutput, runNative, saveArtifact, serveSite, siteDir}
  from './harness.mjs';
import {openPlayground, runOnPage, shownBytes, shownResult, waitForEnd} from './page.mjs';
import {straightReader, straightReaderFailingStep} from './programs.mjs';

let server;
let browser;

before(async () => {
  assert.ok(existsSync(join(siteDir, 'index.html')),
            `no playground at ${siteDir}: build it with cmake --workflow --preset wasm`);
  server = await serveSite(siteDir);
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

// The page and the interpreter agree on the program's output bytes and on
// the console's failure text.
async function assertSameAsNative(shown, sourceBytes, inputBytes) {
  const native = await runNative(sourceBytes, inputBytes);
  assert.deepEqual(shownBytes(shown), programOutput(native));
  const nativeFinished = native.stdout.includes(Buffer.from('Execution complete.'));
  assert.equal(shown.errorText, nativeFinished ? '' : native.stderr.toString('utf8'));
  return native;
}

describe('examples', () => {
  const names = readdirSync(examplesDir).filter((f) => f.endsWith('.hex'))
                  .map((f) => f.slice(0, -'.hex'.length)).sort();

  test('the menu lists every example', async () => {
    const {page} = await openPlayground(browser.context, server.url);
    const listed = await page.$$eval('#examples option', (options) =>
      options.map((o) => o.value).filter((v) => v !== ''));
    assert.deepEqual(listed, names);
    await page.close();
  });

  for (const name of names) {
    test(`${name} writes what the interpreter writes`, async () => {
      const {page, problems} = await openPlayground(browser.context, server.url);
      await page.selectOption('#examples', name);
      await page.waitForSelector(`body[data-example="${name}"]`);
      const source = readFileSync(join(examplesDir, `${name}.hex`));
      const inPath = join(examplesDir, `${name}.in`);
      const input = existsSync(inPath) ? readFileSync(inPath) : Buffer.alloc(0);
      assert.equal(await page.inputValue('#source'), source.toString('utf8'));
      assert.equal(await page.inputValue('#input'), input.toString('utf8'));
      await page.click('#run');
      await waitForEnd(page);
      const shown = await shownResult(page);
      assert.equal(shown.state, 'halted', shown.status);
      await assertSameAsNative(shown, source, input);
      assert.deepEqual(shownBytes(shown), readFileSync(join(examplesDir, `${name}.out`)));
      assert.deepEqual(problems, []);
      await page.close();
    });
  }
});

// Digits worked out by hand from |digit - previous digit|; each comment gives
// the opcodes they execute.
const kPrograms = [
  // + + . . _ _ : writes 22 and halts after six steps.
  {name: 'two writes', source: '/adds two, prints/ 2050F0', steps: 6, state: 'halted'},
  // : : _ _ on a cell of 0: two NUL bytes.
  {name: 'NUL bytes', source: '60f0', steps: 4, state: 'halted'},
  // - twenty-three times (233), : : _ _ : two two-byte characters.
  {name: 'two-byte characters', source: '30303030303030303030303' + '9f0f', steps: 27,
   state: 'halted'},
  // , . : _ _ : the number read, written in digits and as a character.
  {name: 'decimal line', source: '49f0f', input: '233\n', steps: 5, state: 'halted'},
  {name: 'hexadecimal line', source: '49f0f', input: '-$ff\n', steps: 5, state: 'halted'},
  {name: 'binary line', source: '49f0f', input: '%1000001\r\n', steps: 5, state: 'halted'},
  {name: 'line without a number', source: '49f0f', input: 'abc\n', steps: 5, state: 'halted'},
  // + . , : the read meets the end of the input after writing 1.
  {name: 'end of input', source: '273', input: '', steps: 3, state: 'console-failed'},
  // , with a last line that has no line end: the box adds one.
  {name: 'last line without its end', source: '49f0f', input: '65', steps: 5, state: 'halted'},
  // Two passes of a straight program, then the read that finds no line.
  {name: 'end of input on a later pass', source: straightReader(3), input: '1\n1\n',
   steps: straightReaderFailingStep(3, 2), state: 'console-failed'},
  // The same past the first million steps, where the run goes in chunks.
  {name: 'end of input after many steps', source: straightReader(1000), input: '1\n'.repeat(600),
   steps: straightReaderFailingStep(1000, 600), state: 'console-failed'},
  // No digit at all: nothing to execute.
  {name: 'no digits', source: '/only a comment/ xyz', steps: 0, state: 'halted'},
  // _ _ at once.
  {name: 'shortest halt', source: 'f0', steps: 2, state: 'halted'},
  // < _ and the wrap brings back 0 as the second halt mark.
  {name: 'halt across the wrap', source: '0f', steps: 3, state: 'halted'},
];

describe('programs', () => {
  let page;
  before(async () => { ({page} = await openPlayground(browser.context, server.url)); });
  after(async () => { await page.close(); });

  for (const program of kPrograms) {
    test(`${program.name}: same bytes as the interpreter`, async () => {
      const shown = await runOnPage(page, program);
      assert.equal(shown.state, program.state, shown.status);
      assert.equal(shown.steps, program.steps);
      // The box's last line gets its line end, as typed lines do on a console.
      let input = program.input ?? '';
      if (input !== '' && !input.endsWith('\n')) input += '\n';
      await assertSameAsNative(shown, Buffer.from(program.source), Buffer.from(input));
    });
  }

  test('NUL and two-byte characters are drawn visibly', async () => {
    const nul = await runOnPage(page, {source: '60f0'});
    assert.deepEqual(nul.markers.map((m) => m.text), ['\u2400', '\u2400']);
    const wide = await runOnPage(page, {source: '30303030303030303030303' + '9f0f'});
    assert.deepEqual(wide.markers, [
      {kind: 'wide', text: '\u00e9', title: 'U+00E9, bytes C3 A9'},
      {kind: 'wide', text: '\u00e9', title: 'U+00E9, bytes C3 A9'},
    ]);
  });

  test('the end of input is reported as the console reports it', async () => {
    const shown = await runOnPage(page, {source: '273'});
    assert.equal(shown.text, '1Error reading from stream');
    assert.match(shown.status, /exit status 255/);
  });

  test('a step limit stops the run at exactly that step', async () => {
    // + then . forever: 1 written at every step after the first.
    const shown = await runOnPage(page, {source: '27', maxSteps: 1000});
    assert.equal(shown.state, 'capped');
    assert.equal(shown.steps, 1000);
    assert.deepEqual(shownBytes(shown), Buffer.from('1'.repeat(999)));
  });
});

describe('a program that never halts', () => {
  test('Stop ends it and the page stays usable', async () => {
    const {page, problems} = await openPlayground(browser.context, server.url);
    // + then . forever: floods the output while it runs.
    await page.fill('#source', '27');
    await page.click('#run');
    await page.waitForSelector('body[data-state="running"]');
    await page.waitForFunction(() => Number(document.getElementById('steps').textContent) > 0);
    // The page's own thread answers while the program runs.
    assert.equal(await page.evaluate(() => document.getElementById('stop').disabled), false);
    await page.click('#stop');
    await page.waitForSelector('body[data-state="stopped"]');
    await page.waitForSelector('body[data-state="ready"]');
    const shown = await runOnPage(page, {source: '2050F0'});
    assert.equal(shown.state, 'halted');
    assert.deepEqual(shownBytes(shown), Buffer.from('22'));
    assert.deepEqual(problems, []);
    await page.close();
  });
});

describe('screenshot', () => {
  test('is kept as an artefact of the run', async (t) => {
    const {page} = await openPlayground(browser.context, server.url);
    t.diagnostic(`page ready after ${await page.evaluate(() => document.body.dataset.readyMs)} ms`);
    await page.selectOption('#examples', 'hello');
    await page.waitForSelector('body[data-example="hello"]');
    await page.click('#run');
    await waitForEnd(page);
    const path = saveArtifact('screenshot.png', await page.screenshot({fullPage: true}));
    t.diagnostic(`screenshot: ${path}`);
    await page.close();
  });
});
