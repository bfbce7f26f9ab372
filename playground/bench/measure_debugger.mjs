// Prints the debugger's figures: steps per second when stepping (Step 100
// again and again, each a round trip through the worker and a redraw of the
// views), and when running to a breakpoint on the engine, against the
// native interpreter running the same program to its end.
//
//   node bench/measure_debugger.mjs [stepCommands=300] [outerCount=40]
import {spawnSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {dirname, join} from 'node:path';
import {fileURLToPath} from 'node:url';

import {command, nativeSourceMap} from '../tests/debugger_page.mjs';
import {launchBrowser, nativeInterpreter, serveSite, siteDir} from '../tests/harness.mjs';
import {openPlayground, setProgram} from '../tests/page.mjs';

const stepCommands = Number(process.argv[2] ?? 300);
const outerCount = Number(process.argv[3] ?? 40);
const rounds = 5;

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

const here = dirname(fileURLToPath(import.meta.url));
const {program, firstOfLine} = await nativeSourceMap(
  readFileSync(join(here, 'nested_loops.hda'), 'utf8'));
// The "halt" line, reached once all the loops are done.
const haltLine = readFileSync(join(here, 'nested_loops.hda'), 'utf8').split('\n')
                   .findIndex((line) => line.trim() === 'halt') + 1;
const input = `${outerCount}\n\n`;

const server = await serveSite(siteDir);
const browser = await launchBrowser();
const {page} = await openPlayground(browser.context, server.url);
const lastStop = async () => JSON.parse(await page.evaluate(() => document.body.dataset.lastDebugStop));

// Inside the page, as a person holding Shift+F10 would: each Step 100 waits
// for the views of the one before.
async function stepManyTimes(count) {
  return page.evaluate(async (n) => {
    const button = document.getElementById('debug-step-many');
    const started = performance.now();
    for (let k = 0; k < n; ++k) {
      button.click();
      await new Promise((resolve) => {
        const check = () => (button.disabled ? setTimeout(check, 0) : resolve());
        check();
      });
    }
    return performance.now() - started;
  }, count);
}

const stepRates = [];
for (let i = 0; i < rounds; ++i) {
  await setProgram(page, {source: program, input});
  await command(page, 'debug-step');
  const before = Number(await page.textContent('#steps'));
  const ms = await stepManyTimes(stepCommands);
  const steps = Number(await page.textContent('#steps')) - before;
  if (steps !== 100 * stepCommands) throw new Error(`stepped ${steps} steps`);
  stepRates.push(steps / (ms / 1000));
}
console.log(`stepping: Step 100 ${stepCommands} times, ${Math.round(median(stepRates))} steps/s ` +
            `(wall time in the page, each command a round trip through the worker and a ` +
            `redraw; median of ${rounds})`);

const dir = mkdtempSync(join(tmpdir(), 'hexdelta-measure-'));
const sourcePath = join(dir, 'program.hex');
writeFileSync(sourcePath, program);
const runRates = [];
const nativeRates = [];
let steps = 0;
await page.fill('#breakpoint-positions', String(firstOfLine(haltLine)));
for (let i = 0; i < rounds; ++i) {
  await setProgram(page, {source: program, input});
  await command(page, 'debug-run');
  const stop = await lastStop();
  if (await page.getAttribute('body', 'data-state') !== 'breakpoint') {
    throw new Error(`the run did not stop at the breakpoint: ${await page.textContent('#status')}`);
  }
  steps = stop.steps;
  runRates.push(steps / (stop.elapsedMs / 1000));
  const started = process.hrtime.bigint();
  const r = spawnSync(nativeInterpreter, [sourcePath], {input, maxBuffer: 1 << 26});
  if (r.status !== 0) throw new Error(`native status ${r.status}`);
  nativeRates.push(steps / (Number(process.hrtime.bigint() - started) / 1e9));
}
const m = (x) => (x / 1e6).toFixed(1);
console.log(`run to breakpoint: ${steps} steps to the halt line of nested_loops.hda; ` +
            `${m(median(runRates))} M steps/s (worker time, slices of 40 ms), ` +
            `native run to the end ${m(median(nativeRates))} M steps/s (whole process); ` +
            `medians of ${rounds}`);
await browser.close();
await server.close();
rmSync(dir, {recursive: true, force: true});
