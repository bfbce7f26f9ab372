// Step back and Reverse continue in headless Chromium: each state they reach
// is the native tracer's at that step, and the output written before stays
// written once.
import assert from 'node:assert/strict';
import {existsSync} from 'node:fs';
import {join} from 'node:path';
import {after, before, describe, test} from 'node:test';

import {command, example, expectedMachine, machineFields, nativeTrace, nextStepAt, press,
        shownMachine} from './debugger_page.mjs';
import {launchBrowser, nativeTools, runOnFile, serveSite, siteDir} from './harness.mjs';
import {openPlayground, setProgram} from './page.mjs';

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

// What the program writes in its first `steps` steps, by the native tracer.
async function nativeOutput(source, input, steps) {
  const native = await runOnFile(nativeTools.tracer, 'program.hex', source,
                                 (p, dir) => ['--max-steps', String(steps), '--output',
                                              join(dir, 'trace'), p],
                                 input);
  return native.stdout.toString('utf8');
}

describe('going back', () => {
  const cases = [
    {name: 'loops, skips and halt marks', ...example('fibonacci'), hundreds: 3},
    {name: 'reads of the input', ...example('laps'), hundreds: 1},
  ];
  for (const c of cases) {
    test(`${c.name}: each Step back is the tracer's row before`, async () => {
      const rows = await nativeTrace(c.source, c.input, 100 * (c.hundreds + 1) + 1);
      // A blank more than the page had: a fresh session.
      await setProgram(page, {source: `${c.source} `, input: c.input});
      await page.fill('#breakpoint-positions', '');
      for (let i = 0; i < c.hundreds; ++i) await command(page, 'debug-step-many');
      let steps = 100 * c.hundreds;
      // The output view may be drawn after the state it comes with: wait for
      // the bytes of those steps.
      const written = await nativeOutput(c.source, c.input, steps);
      await page.waitForFunction((text) => document.getElementById('output').textContent === text,
                                 written);
      for (let i = 0; i < 12; ++i) {
        await command(page, 'debug-step-back');
        --steps;
        assert.deepEqual(machineFields(await shownMachine(page)), expectedMachine(rows, steps),
                         `after going back to step ${steps}`);
      }
      assert.equal(await page.textContent('#output'), written, 'going back writes nothing');
      // Forward again over the same steps and a hundred more: the output is
      // the tracer's, each byte once.
      await command(page, 'debug-step-many');
      steps += 100;
      assert.equal((await shownMachine(page)).steps, steps);
      const after = await nativeOutput(c.source, c.input, steps);
      await page.waitForFunction((text) => document.getElementById('output').textContent === text,
                                 after).catch(() => {});
      assert.equal(await page.textContent('#output'), after);
    });
  }

  test('Reverse continue goes back through the breakpoint\'s earlier stops to the start',
       async () => {
    const {source, input} = example('fibonacci');
    const rows = await nativeTrace(source, input, 5000);
    const position = rows[300].pos;
    await setProgram(page, {source, input});
    await page.fill('#breakpoint-positions', String(position));
    const stops = [];
    await command(page, 'debug-run');
    for (let i = 0; i < 3; ++i) {
      stops.push(nextStepAt(rows, [position], i === 0 ? -1 : stops[i - 1]) - 1);
      assert.deepEqual(machineFields(await shownMachine(page)), expectedMachine(rows, stops[i]));
      await command(page, 'debug-continue');
    }
    // The run stands at the fourth stop, the furthest it went.
    const furthest = nextStepAt(rows, [position], stops[2]) - 1;
    assert.equal((await shownMachine(page)).steps, furthest);
    for (let i = stops.length - 1; i >= 0; --i) {
      await command(page, 'debug-reverse-continue');
      const shown = await shownMachine(page);
      assert.equal(shown.state, 'breakpoint');
      assert.deepEqual(machineFields(shown), expectedMachine(rows, stops[i]));
    }
    await command(page, 'debug-reverse-continue');
    assert.equal((await shownMachine(page)).steps, 0);
    assert.match(await page.textContent('#status'), /start of the run/);
    assert.equal(await page.textContent('#output'), await nativeOutput(source, input, furthest));
  });

  test('F7 steps back and Shift+F8 continues back, as their buttons do', async () => {
    const {source, input} = example('fibonacci');
    const rows = await nativeTrace(source, input, 300);
    await setProgram(page, {source: `${source}  `, input});
    await page.fill('#breakpoint-positions', String(rows[40].pos));
    await page.focus('#input');
    await press(page, 'Shift+F10');
    await press(page, 'F7');
    assert.deepEqual(machineFields(await shownMachine(page)), expectedMachine(rows, 99));
    await press(page, 'Shift+F8');
    const last = [...Array(99).keys()].filter((s) => rows[s + 1].pos === rows[40].pos).pop();
    assert.deepEqual(machineFields(await shownMachine(page)), expectedMachine(rows, last));
  });
});
