// The playground in headless Chromium, compared byte for byte with the
// command-line interpreter running the same source on the same input.
import assert from 'node:assert/strict';
import {existsSync, readdirSync, readFileSync} from 'node:fs';
import {join} from 'node:path';
import {after, before, describe, test} from 'node:test';

import {examplesDir, launchBrowser, nativeTools, programOutput, runNative, runOnFile, saveArtifact,
        serveSite, siteDir} from './harness.mjs';
import {editorState, openPlayground, runOnPage, savedOutput, setSource, shownBytes, shownResult,
        waitForEnd} from './page.mjs';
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

  test('the menu lists every example, and the page opens with one', async () => {
    const {page} = await openPlayground(browser.context, server.url);
    const first = names.includes('hello') ? 'hello' : names[0];
    assert.equal((await editorState(page)).text,
                 readFileSync(join(examplesDir, `${first}.hex`), 'utf8'));
    const listed = await page.$$eval('#example-programs option', (options) =>
      options.map((o) => o.value));
    assert.deepEqual(listed, names);
    const sources = await page.$$eval('#example-sources option', (options) =>
      options.map((o) => o.value));
    assert.deepEqual(sources, names.filter((n) => existsSync(join(examplesDir, `${n}.hda`)))
                                   .map((n) => `${n}#asm`));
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
      assert.equal((await editorState(page)).text, source.toString('utf8'));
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

  for (const name of names.filter((n) => existsSync(join(examplesDir, `${n}.hda`)))) {
    test(`${name}.hda assembles to ${name}.hex and runs the same`, async () => {
      const {page, problems} = await openPlayground(browser.context, server.url);
      await page.selectOption('#examples', `${name}#asm`);
      await page.waitForSelector(`body[data-example="${name}#asm"]`);
      assert.equal((await editorState(page)).text,
                   readFileSync(join(examplesDir, `${name}.hda`), 'utf8'));
      assert.equal(await page.isChecked('input[name="mode"][value="asm"]'), true);
      await page.click('#run');
      await waitForEnd(page);
      const shown = await shownResult(page);
      assert.equal(shown.state, 'halted', shown.status);
      assert.equal(shown.assembled, readFileSync(join(examplesDir, `${name}.hex`), 'utf8'));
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
  // + ( seven times (128), : . _ _ : a two-byte control character, then 128.
  {name: 'control character of two bytes', source: '2b2b2b2b50f0', steps: 12, state: 'halted'},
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
    assert.deepEqual(nul.markers, [
      {kind: 'ctl', text: 'NUL', title: 'U+0000, byte 00'},
      {kind: 'ctl', text: 'NUL', title: 'U+0000, byte 00'},
    ]);
    const wide = await runOnPage(page, {source: '30303030303030303030303' + '9f0f'});
    assert.deepEqual(wide.markers, [
      {kind: 'wide', text: '\u00e9', title: 'U+00E9, bytes C3 A9'},
      {kind: 'wide', text: '\u00e9', title: 'U+00E9, bytes C3 A9'},
    ]);
  });

  test('a control character of two bytes is drawn with its code', async () => {
    const shown = await runOnPage(page, {source: '2b2b2b2b50f0'});
    assert.deepEqual(shown.markers, [{kind: 'ctl', text: '\u2039U+0080\u203a', title: 'U+0080, bytes C2 80'}]);
    assert.equal(shown.text, '\u2039U+0080\u203a128');
  });

  test('the end of input is reported as the console reports it', async () => {
    const shown = await runOnPage(page, {source: '273'});
    assert.equal(shown.text, '1Error reading from stream');
    assert.match(shown.status, /exit status 255/);
  });

  test('running out of memory ends the run with the interpreter\'s message', async () => {
    // + then [ forever: every step pushes a loop position, until the
    // instance's memory (2 GiB at most) is full.
    const shown = await runOnPage(page, {source: '29'});
    assert.equal(shown.state, 'failed');
    assert.match(shown.status, /out of memory \(exit status 3/);
    assert.equal(shown.errorText, 'hexdelta: out of memory\n');
    assert.ok(shown.steps > 1);
  });

  test('a step limit stops the run at exactly that step', async () => {
    // + then . forever: 1 written at every step after the first.
    const shown = await runOnPage(page, {source: '27', maxSteps: 1000});
    assert.equal(shown.state, 'capped');
    assert.equal(shown.steps, 1000);
    assert.deepEqual(shownBytes(shown), Buffer.from('1'.repeat(999)));
  });
});

// The tracer's lines with their blanks squeezed, as the table's rows read.
function traceRows(text) {
  return text.split('\n').filter((l) => l.trim() !== '').map((l) => l.trim().split(/\s+/).join(' '));
}

describe('trace', () => {
  let page;
  before(async () => { ({page} = await openPlayground(browser.context, server.url)); });
  after(async () => { await page.close(); });

  const cases = [
    {name: 'a whole run shorter than the trace', source: '2050F0', traceSteps: 100},
    {name: 'a jump back and a loop', source: '27e0f0', traceSteps: 100},
    {name: 'the first steps of a longer run', source: 'examples/hello.hex', traceSteps: 40},
    {name: 'a run that never halts', source: '27', traceSteps: 25, maxSteps: 1000},
    {name: 'a run ended by the end of input', source: '273', traceSteps: 10},
  ];
  for (const c of cases) {
    test(`${c.name}: the table holds the tracer's lines`, async () => {
      const source = c.source.startsWith('examples/')
        ? readFileSync(join(examplesDir, c.source.slice('examples/'.length)), 'utf8') : c.source;
      const shown = await runOnPage(page, {source, traceSteps: c.traceSteps, maxSteps: c.maxSteps});
      const native = await runOnFile(
        nativeTools.tracer, 'program.hex', source,
        (p, dir) => ['--max-steps', String(c.traceSteps), '--output', join(dir, 'trace'), p],
        '', ['trace']);
      const expected = traceRows(native.files.trace.toString('utf8'));
      // A step that the console ended did not complete and has no line.
      const completed = shown.state === 'console-failed' ? shown.steps - 1 : shown.steps;
      assert.equal(shown.traceRows.length, Math.min(c.traceSteps, completed) + 1);
      assert.deepEqual(shown.traceRows, expected);
    });
  }
});

describe('assembler', () => {
  let page;
  before(async () => { ({page} = await openPlayground(browser.context, server.url)); });
  after(async () => { await page.close(); });

  const programs = [
    {name: 'two characters', source: '+72 : +29 : halt'},
    {name: 'a loop reading its input', source: ', while . - end halt', input: '3\n'},
    {name: 'every lap', source: '+72 : +29 : halt', everyLap: true},
    {name: 'the standard library', input: '165\n',
     source: 'include "std.hda"\ncell x 0\ncell w 1\nat x ,\nprintbin x w\nhalt'},
  ];
  for (const program of programs) {
    test(`${program.name}: assembles and runs as the native tools do`, async () => {
      if (program.everyLap) await page.check('#every-lap');
      else await page.uncheck('#every-lap').catch(() => {});
      const shown = await runOnPage(page, {...program, mode: 'asm'});
      const asm = await runOnFile(nativeTools.assembler, 'program.asm', program.source,
                                  (p) => [...(program.everyLap ? ['--every-lap'] : []), p]);
      assert.equal(asm.status, 0, asm.stderr.toString());
      assert.equal(shown.assembled, asm.stdout.toString('utf8'));
      assert.equal(shown.state, 'halted', shown.status);
      await assertSameAsNative(shown, asm.stdout, Buffer.from(program.input ?? ''));
    });
  }

  const wrong = [
    {name: 'an unknown word', source: '+ +\n  + x', caret: 8},
    {name: 'a place after a two-byte character', source: '\u00e9 +', caret: 0},
    {name: 'a loop left open', source: '+\nwhile +', caret: 2},
    {name: 'several errors', source: '+0\n+ end\n ?', caret: 0},
  ];
  for (const program of wrong) {
    test(`${program.name}: errors shown at their line and column`, async () => {
      await page.uncheck('#every-lap').catch(() => {});
      const shown = await runOnPage(page, {...program, mode: 'asm'});
      assert.equal(shown.state, 'asm-failed', shown.status);
      const asm = await runOnFile(nativeTools.assembler, 'program.asm', program.source, (p) => [p]);
      assert.notEqual(asm.status, 0);
      const expected = asm.stderr.toString('utf8').split('\n').filter(Boolean)
                         .map((line) => line.slice(asm.path.length + 1));
      assert.deepEqual(shown.asmErrors, expected);
      const lines = expected.map((line) => Number(line.split(':')[0]));
      assert.deepEqual(shown.errorLines, [...new Set(lines)].sort((a, b) => a - b));
      // The caret goes to the first error's place.
      assert.equal((await editorState(page)).caret, program.caret);
    });
  }

  test('a mistake met in the library stands at the call, naming the file', async () => {
    await page.uncheck('#every-lap').catch(() => {});
    const shown = await runOnPage(page, {
      mode: 'asm',
      source: 'include "std.hda"\ncell a 0\ncell p 1\ncell t 2\ncell u 3\nmul a 3 p t u\nhalt'});
    assert.equal(shown.state, 'asm-failed', shown.status);
    assert.match(shown.asmErrors[0],
                 /^6:1: \/lib\/cells\.hda:\d+:\d+: the argument for 'to' is not a cell's name$/);
    assert.deepEqual(shown.errorLines, [6]);
  });

  test('clicking an error takes the caret to its place', async () => {
    // The second error, "x", is at line 1, column 4 in bytes: after the
    // two bytes of the unexpected character and a blank, character 2.
    await runOnPage(page, {source: '\u00e9 x', mode: 'asm'});
    const items = await page.$$('#asm-errors li button');
    assert.ok(items.length >= 2);
    await items[items.length - 1].click();
    assert.equal((await editorState(page)).caret, 2);
  });
});

describe('a program that never halts', () => {
  test('Stop ends it and the page stays usable', async () => {
    const {page, problems} = await openPlayground(browser.context, server.url);
    // + then . forever: floods the output while it runs.
    await setSource(page, '27');
    await page.click('#run');
    await page.waitForSelector('body[data-state="running"]');
    await page.waitForFunction(() => Number(document.getElementById('steps').textContent) > 0);
    // The page's own thread answers while the program runs.
    assert.equal(await page.evaluate(() => document.getElementById('stop').disabled), false);
    await page.click('#stop');
    await page.waitForSelector('body[data-state="stopped"]');
    const stoppedAt = Number(await page.textContent('#steps'));
    assert.ok(stoppedAt > 0);
    // A fresh worker takes over; the page still says how the run ended.
    await page.waitForSelector('#run:not([disabled])');
    assert.equal(await page.getAttribute('body', 'data-state'), 'stopped');
    assert.match(await page.textContent('#status'), new RegExp(`at least ${stoppedAt} steps`));
    // What it wrote until then is kept whole: a 1 at every step after the first.
    await page.waitForSelector('#output[data-complete]', {state: 'attached'});
    const saved = (await savedOutput(page)).bytes;
    assert.ok(saved.length > 0);
    assert.ok(saved.every((byte) => byte === 0x31));
    assert.equal(await page.textContent('#byte-count'), `${saved.length} bytes`);
    const shown = await runOnPage(page, {source: '2050F0'});
    assert.equal(shown.state, 'halted');
    assert.deepEqual(shownBytes(shown), Buffer.from('22'));
    assert.deepEqual(problems, []);
    await page.close();
  });
});

// The pictures show what they claim: each is taken once its run has ended
// in the state named, and is a PNG file.
describe('screenshots', () => {
  const kPngSignature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

  async function keep(t, page, name) {
    const png = await page.screenshot({fullPage: true});
    assert.deepEqual(png.subarray(0, kPngSignature.length), kPngSignature);
    t.diagnostic(`screenshot: ${saveArtifact(name, png)}`);
  }

  test('are kept as artefacts of the run', async (t) => {
    const {page} = await openPlayground(browser.context, server.url);
    t.diagnostic(`page ready after ${await page.evaluate(() => document.body.dataset.readyMs)} ms`);
    await page.selectOption('#examples', 'hello');
    await page.waitForSelector('body[data-example="hello"]');
    await page.fill('#trace-steps', '30');
    await page.click('#run');
    await waitForEnd(page);
    const hello = await shownResult(page);
    assert.equal(hello.state, 'halted');
    assert.equal(hello.traceRows.length, 31);
    await keep(t, page, 'screenshot.png');

    // Symbols that write a NUL and a two-byte character, and one error.
    const wrong = await runOnPage(page, {source: '; NUL, then 233\n: -23 : halt\n+ oops',
                                         mode: 'asm'});
    assert.deepEqual(wrong.asmErrors, ["3:3: unknown word 'oops'"]);
    await keep(t, page, 'screenshot-assembler-error.png');

    const right = await runOnPage(page, {source: '; NUL, then 233\n: -23 : halt', mode: 'asm',
                                         traceSteps: 10});
    assert.deepEqual(shownBytes(right), Buffer.from([0x00, 0xc3, 0xa9]));
    await keep(t, page, 'screenshot-assembler.png');
    await page.close();
  });
});
