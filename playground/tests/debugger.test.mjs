// The playground's debugger in headless Chromium, against the native tracer
// on the same program and input.
import assert from 'node:assert/strict';
import {existsSync, readFileSync} from 'node:fs';
import {join} from 'node:path';
import {after, before, describe, test} from 'node:test';

import {command, example, executingLine, executingMark, lineNumber, nativeSourceMap, expectedMachine, machineFields, nativeTrace, nextStepAt, press,
        shownMachine, waitForDebugger} from './debugger_page.mjs';
import {examplesDir, launchBrowser, saveArtifact, serveSite, siteDir} from './harness.mjs';
import {openPlayground, setProgram} from './page.mjs';
import {straightReader, straightReaderFailingStep} from './programs.mjs';

let server;
let browser;
let page;
let problems;

before(async () => {
  assert.ok(existsSync(join(siteDir, 'index.html')),
            `no playground at ${siteDir}: build it with cmake --workflow --preset wasm`);
  server = await serveSite(siteDir);
  browser = await launchBrowser();
  ({page, problems} = await openPlayground(browser.context, server.url));
});

after(async () => {
  assert.deepEqual(problems, []);
  await browser?.close();
  await server?.close();
});

// Each Step is one row of the trace; each Step 100 a hundred rows on.
describe('stepping', () => {
  const cases = [
    {name: 'loops, skips and halt marks', ...example('fibonacci'), singles: 40, hundreds: 3},
    {name: 'reads of the input', ...example('laps'), singles: 30, hundreds: 2},
    {name: 'a change of direction, to the halt', ...example('reverse'), singles: 6, hundreds: 0},
  ];
  for (const c of cases) {
    test(`${c.name}: each stop is the tracer's row`, async () => {
      const total = c.singles + 100 * c.hundreds;
      const rows = await nativeTrace(c.source, c.input, total + 1);
      await setProgram(page, {source: c.source, input: c.input});
      let steps = 0;
      const check = async () => {
        const shown = await shownMachine(page);
        assert.deepEqual(machineFields(shown), expectedMachine(rows, steps), `after ${steps} steps`);
        assert.equal(shown.pointers, 1);
      };
      for (let i = 0; i < c.singles; ++i) {
        await command(page, 'debug-step');
        ++steps;
        await check();
      }
      for (let i = 0; i < c.hundreds; ++i) {
        await command(page, 'debug-step-many');
        steps += 100;
        await check();
      }
    });
  }

  test('the next digit is marked in the editor', async () => {
    // Digits 2, 7, e on the first line, then 0 after a comment on the next.
    const source = '27e\n/comment/0f0';
    await setProgram(page, {source});
    const marked = [];
    for (let i = 0; i < 4; ++i) {
      await command(page, 'debug-step');
      marked.push(await executingMark(page));
    }
    assert.deepEqual(marked, ['7@1', 'e@2', '0@13', '0@13']);
  });
});

describe('the tape view', () => {
  test('marks the pointer and the cells the last step changed', async () => {
    const {source, input} = example('fibonacci');
    const rows = await nativeTrace(source, input, 200);
    await setProgram(page, {source, input});
    for (let step = 1; step < 200; ++step) {
      await command(page, 'debug-step');
      const shown = await shownMachine(page);
      // Only the cell under the pointer can change, and only when the
      // pointer stayed.
      const previous = step > 1 ? rows[step - 1] : {dp: rows[1].dp, cell: 0};
      const changed = rows[step].dp === previous.dp && rows[step].cell !== previous.cell
        ? [rows[step].dp] : [];
      assert.deepEqual(shown.changed, changed, `step ${step}`);
      assert.equal(shown.dp, rows[step].dp);
      assert.equal(shown.cells[rows[step].dp], rows[step].cell);
    }
  });

  test('marks a cell changed far from where the run started', async () => {
    // Digits that climb and fall by one are ">" (the first, "<"), so the
    // pointer goes 209 cells right; "20" adds 2 there, and "f0" halts.
    const source = `0${'123456789abcdefedcba9876543210'.repeat(7)}20f0`;
    const halt = source.length - 2;
    const far = 36 + 209;
    await setProgram(page, {source});
    await page.fill('#breakpoint-positions', String(halt));
    await command(page, 'debug-run');
    const shown = await shownMachine(page);
    assert.equal(shown.state, 'breakpoint');
    assert.equal(shown.dp, far);
    assert.equal(shown.cells[far], 2);
    assert.deepEqual(shown.changed, [far]);
  });
});

describe('breakpoints', () => {
  test('Run to breakpoint and Continue stop where the tracer reaches the position', async () => {
    const {source, input} = example('fibonacci');
    const rows = await nativeTrace(source, input, 20000);
    // A position first reached late, past the engine's first chunks.
    const late = rows[6000].pos;
    const positions = [late];
    await setProgram(page, {source, input});
    await page.fill('#breakpoint-positions', String(late));
    await command(page, 'debug-run');
    let stop = nextStepAt(rows, positions, 0);
    for (let i = 0; i < 3; ++i) {
      const shown = await shownMachine(page);
      assert.equal(shown.state, 'breakpoint');
      assert.deepEqual(machineFields(shown), expectedMachine(rows, stop - 1));
      assert.equal(shown.position, late);
      await command(page, 'debug-continue');
      stop = nextStepAt(rows, positions, stop - 1);
    }
    // Steps, then Continue, still stop at the breakpoint's next turn.
    await command(page, 'debug-step');
    await command(page, 'debug-continue');
    assert.deepEqual(machineFields(await shownMachine(page)),
                     expectedMachine(rows, nextStepAt(rows, positions, stop) - 1));
  });

  test('a breakpoint where one of the engine\'s chunks ends is not passed', async () => {
    // A straight program runs its positions in order; the runs in pieces of
    // powers of two that the worker makes end at these.
    const source = straightReader(8200);
    const rows = await nativeTrace(source, '', 9000);
    await setProgram(page, {source});
    for (const position of [1024, 2048, 4096, 8192]) {
      await page.fill('#breakpoint-positions', String(position));
      await command(page, 'debug-run');
      const shown = await shownMachine(page);
      assert.equal(shown.state, 'breakpoint', `at ${position}`);
      assert.deepEqual(machineFields(shown), expectedMachine(rows, nextStepAt(rows, [position], 0) - 1));
    }
  });

  test('several positions, and the step limit, stop exactly', async () => {
    const {source, input} = example('laps');
    const rows = await nativeTrace(source, input, 4000);
    const positions = [rows[700].pos, rows[1500].pos];
    await setProgram(page, {source, input, maxSteps: 250});
    await page.fill('#breakpoint-positions', positions.join(', '));
    let done = 0;
    for (let i = 0; i < 6; ++i) {
      await command(page, i === 0 ? 'debug-run' : 'debug-continue');
      const stop = nextStepAt(rows, positions, done);
      const shown = await shownMachine(page);
      if (stop !== null && stop - 1 - done <= 250) {
        assert.equal(shown.state, 'breakpoint');
        done = stop - 1;
      } else {
        assert.equal(shown.state, 'capped');
        done += 250;
      }
      assert.deepEqual(machineFields(shown), expectedMachine(rows, done));
    }
  });

  test('a line number in the gutter stands for the line\'s first digit', async () => {
    // Line 2's first digit is position 4, after 2 7 e 0 on line 1.
    const source = '27e0\n/to/f0';
    const rows = await nativeTrace(source, '', 100);
    await setProgram(page, {source});
    await lineNumber(page, 2).click();
    assert.equal(await page.locator('#source .cm-marks .breakpoint').count(), 1);
    await command(page, 'debug-run');
    const shown = await shownMachine(page);
    assert.equal(shown.state, 'breakpoint');
    assert.deepEqual(machineFields(shown), expectedMachine(rows, nextStepAt(rows, [4], 0) - 1));
    assert.equal(await executingMark(page), 'f@9');
    await lineNumber(page, 2).click();
    await command(page, 'debug-run');
    assert.equal((await shownMachine(page)).state, 'halted');
  });
});

// The assembler's source map names the line of every digit; the tracer runs
// the program that the assembler wrote.
describe('assembler mode', () => {
  test('the line of the next digit is marked, and a line\'s breakpoint is its first digit',
       async () => {
    const {input} = example('laps');
    const source = readFileSync(join(examplesDir, 'laps.hda'), 'utf8');
    const {program, lineOf, firstOfLine} = await nativeSourceMap(source);
    const rows = await nativeTrace(program, input, 4000);
    await setProgram(page, {source, input, mode: 'asm'});
    await page.fill('#breakpoint-positions', '');
    for (let step = 1; step <= 12; ++step) {
      await command(page, 'debug-step');
      assert.deepEqual(machineFields(await shownMachine(page)), expectedMachine(rows, step));
      assert.equal(await executingLine(page), lineOf(rows[step + 1].pos), `after ${step} steps`);
    }
    // The line of the inner "while - end", first reached inside the loop.
    const line = source.split('\n').findIndex((l) => l.trim().startsWith('while - end')) + 1;
    assert.ok(line > 0);
    await lineNumber(page, line).click();
    await command(page, 'debug-run');
    const stop = nextStepAt(rows, [firstOfLine(line)], 0);
    assert.deepEqual(machineFields(await shownMachine(page)), expectedMachine(rows, stop - 1));
    assert.equal(await executingLine(page), line);
    await lineNumber(page, line).click();
  });
});

describe('the end of a session', () => {
  test('a read past the input ends it at the interpreter\'s step', async () => {
    const cases = [
      {how: 'debug-step', source: '273', input: '', steps: 3},
      {how: 'debug-run', source: straightReader(1000), input: '1\n'.repeat(60),
       steps: straightReaderFailingStep(1000, 60)},
    ];
    for (const c of cases) {
      await setProgram(page, c);
      await page.fill('#breakpoint-positions', '');
      // Steps go one at a time; a run goes on through the whole input.
      do {
        await command(page, c.how);
      } while ((await shownMachine(page)).state !== 'console-failed' &&
               (await shownMachine(page)).steps < c.steps);
      const shown = await shownMachine(page);
      assert.equal(shown.state, 'console-failed');
      assert.equal(shown.steps, c.steps);
      assert.match(await page.textContent('#output'), /Error reading from stream$/);
    }
  });
});

describe('sessions', () => {
  test('Stop ends a run, and the next Step starts again from the first step', async () => {
    const {source, input} = example('fibonacci');
    const rows = await nativeTrace(source, input, 10);
    // + then . forever, stopped while it runs.
    await setProgram(page, {source: '27'});
    await page.fill('#breakpoint-positions', '');
    await page.click('#debug-run');
    await page.waitForFunction(() => Number(document.getElementById('steps').textContent) > 0);
    await page.click('#stop');
    await page.waitForSelector('body[data-state="stopped"]');
    await setProgram(page, {source, input});
    await page.waitForSelector('#debug-step:not([disabled])');
    await command(page, 'debug-step');
    assert.deepEqual(machineFields(await shownMachine(page)), expectedMachine(rows, 1));
  });

  test('an edit of the source starts a new session; an unchanged one goes on', async () => {
    const {source, input} = example('fibonacci');
    const rows = await nativeTrace(source, input, 10);
    // A blank more: the same digits, but an edit.
    await setProgram(page, {source: `${source} `, input});
    await command(page, 'debug-step');
    await command(page, 'debug-step');
    assert.deepEqual(machineFields(await shownMachine(page)), expectedMachine(rows, 2));
    // The same text again is no edit.
    await setProgram(page, {source: `${source} `, input});
    await command(page, 'debug-step');
    assert.deepEqual(machineFields(await shownMachine(page)), expectedMachine(rows, 3));
    await setProgram(page, {source, input});
    await command(page, 'debug-step');
    assert.deepEqual(machineFields(await shownMachine(page)), expectedMachine(rows, 1));
  });

  test('running out of memory ends the session with the interpreter\'s message', async () => {
    // + then [ forever: every step pushes a loop position.
    await setProgram(page, {source: '29'});
    await page.fill('#breakpoint-positions', '');
    await command(page, 'debug-run');
    assert.equal(await page.getAttribute('body', 'data-state'), 'failed');
    assert.match(await page.textContent('#status'), /out of memory \(exit status 3/);
    assert.match(await page.textContent('#output'), /hexdelta: out of memory\n$/);
  });
});

describe('shortcuts', () => {
  test('each key does what its button does', async () => {
    const {source, input} = example('fibonacci');
    const rows = await nativeTrace(source, input, 20000);
    await setProgram(page, {source, input});
    await page.fill('#breakpoint-positions', '');
    await page.focus('#input');
    await press(page, 'F10');
    assert.deepEqual(machineFields(await shownMachine(page)), expectedMachine(rows, 1));
    await press(page, 'Shift+F10');
    assert.deepEqual(machineFields(await shownMachine(page)), expectedMachine(rows, 101));
    const positions = [rows[3000].pos];
    await page.fill('#breakpoint-positions', String(positions[0]));
    await press(page, 'F5');
    const first = nextStepAt(rows, positions, 0);
    assert.deepEqual(machineFields(await shownMachine(page)), expectedMachine(rows, first - 1));
    await press(page, 'F8');
    assert.deepEqual(machineFields(await shownMachine(page)),
                     expectedMachine(rows, nextStepAt(rows, positions, first - 1) - 1));
  });

  test('in the editor too, where F9 sets a breakpoint on the caret\'s line', async () => {
    // Line 2's first digit is position 4, after 2 7 e 0 on line 1.
    const source = '27e0\n/to/f0';
    const rows = await nativeTrace(source, '', 100);
    await setProgram(page, {source});
    await page.fill('#breakpoint-positions', '');
    await page.click('#source .cm-content');
    await page.keyboard.press('ControlOrMeta+End');
    await page.keyboard.press('F9');
    assert.equal(await page.locator('#source .cm-marks .breakpoint').count(), 1);
    await press(page, 'F5');
    assert.deepEqual(machineFields(await shownMachine(page)),
                     expectedMachine(rows, nextStepAt(rows, [4], 0) - 1));
    await press(page, 'F10');
    assert.deepEqual(machineFields(await shownMachine(page)),
                     expectedMachine(rows, nextStepAt(rows, [4], 0)));
    await page.keyboard.press('F9');
    assert.equal(await page.locator('#source .cm-marks .breakpoint').count(), 0);
  });

  test('F6 pauses a run that never halts, and F8 goes on with it', async () => {
    // + then . forever.
    await setProgram(page, {source: '27'});
    await page.fill('#breakpoint-positions', '');
    await page.keyboard.press('F5');
    await page.waitForFunction(() => Number(document.getElementById('steps').textContent) > 0);
    await press(page, 'F6');
    const paused = await shownMachine(page);
    assert.equal(paused.state, 'paused');
    assert.ok(paused.steps > 0);
    // Every step after the first wrote "1".
    assert.match(await page.textContent('#byte-count'), new RegExp(`^${paused.steps - 1} bytes`));
    await page.keyboard.press('F8');
    await page.waitForFunction((n) => Number(document.getElementById('steps').textContent) > n,
                               paused.steps);
    await press(page, 'F6');
    assert.ok((await shownMachine(page)).steps > paused.steps);
  });
});

// The debugger stopped at a breakpoint, on a phone-sized screen and on a
// desktop one: everything it shows fits the width, and each picture is kept.
describe('screenshots', () => {
  const kPngSignature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  const sizes = [
    {name: 'phone', width: 375, height: 812},
    {name: 'desktop', width: 1280, height: 800},
  ];
  for (const size of sizes) {
    test(`at a breakpoint, ${size.width}x${size.height}`, async (t) => {
      await page.setViewportSize({width: size.width, height: size.height});
      const {source, input} = example('fibonacci');
      const rows = await nativeTrace(source, input, 3000);
      await setProgram(page, {source, input});
      await page.fill('#breakpoint-positions', String(rows[2500].pos));
      await command(page, 'debug-run');
      assert.equal(await page.getAttribute('body', 'data-state'), 'breakpoint');
      const widths = await page.evaluate(() => ({
        page: document.documentElement.scrollWidth,
        debugger: document.querySelector('.debugger').scrollWidth,
        debuggerBox: document.querySelector('.debugger').clientWidth,
      }));
      assert.ok(widths.page <= size.width, `page ${widths.page} px wide`);
      assert.ok(widths.debugger <= widths.debuggerBox, `debugger ${widths.debugger} px wide`);
      await page.locator('.debugger').scrollIntoViewIfNeeded();
      const png = await page.screenshot();
      assert.deepEqual(png.subarray(0, kPngSignature.length), kPngSignature);
      t.diagnostic(`screenshot: ${saveArtifact(`debugger-${size.name}.png`, png)}`);
    });
  }
});
