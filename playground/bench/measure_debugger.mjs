// Prints the debugger's figures: steps per second when stepping (Step 100
// again and again, each a round trip through the worker and a redraw of the
// views), and when running to a breakpoint on the engine, against the
// native interpreter running the same program to its end, timed from outside
// and by hexdelta-run --stats (the engine alone).
//
//   node bench/measure_debugger.mjs [stepCommands=300] [outerCount=40]
import {spawnSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {dirname, join} from 'node:path';
import {fileURLToPath} from 'node:url';

import {command, nativeSourceMap} from '../tests/debugger_page.mjs';
import {launchBrowser, nativeInterpreter, repoRoot, serveSite, siteDir} from '../tests/harness.mjs';
import {openPlayground, setProgram} from '../tests/page.mjs';

import {floodSource} from './flood.mjs';

const stepCommands = Number(process.argv[2] ?? 300);
const outerCount = Number(process.argv[3] ?? 40);
const rounds = 5;
const nativeRunner = process.env.HEXDELTA_RUN ?? join(repoRoot, 'build/release/tools/hexdelta-run');

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

const here = dirname(fileURLToPath(import.meta.url));
const {program} = await nativeSourceMap(readFileSync(join(here, 'nested_loops.hda'), 'utf8'));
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

// A far breakpoint: the "halt" line, reached once all the loops are done,
// in the nested loops (which the engine runs whole loops at a time) and in
// a program writing about 4 MB.
const farWorkloads = [
  {name: 'nested_loops.hda', text: readFileSync(join(here, 'nested_loops.hda'), 'utf8'),
   input},
  // The line answers the interpreter's closing prompt.
  {name: 'a 4 MB flood of output', text: floodSource(3), input: '\n'},
];
const dir = mkdtempSync(join(tmpdir(), 'hexdelta-measure-'));
const m = (x) => (x / 1e6).toFixed(1);
for (const workload of farWorkloads) {
  const mapped = await nativeSourceMap(workload.text);
  const haltLine = workload.text.split('\n').findIndex((line) => line.trim() === 'halt') + 1;
  const sourcePath = join(dir, 'program.hex');
  writeFileSync(sourcePath, mapped.program);
  const runRates = [];
  const nativeRates = [];
  const engineRates = [];
  let steps = 0;
  await page.fill('#breakpoint-positions', String(mapped.firstOfLine(haltLine)));
  for (let i = 0; i < rounds; ++i) {
    await setProgram(page, {source: mapped.program, input: workload.input});
    await command(page, 'debug-run');
    const stop = await lastStop();
    if (await page.getAttribute('body', 'data-state') !== 'breakpoint') {
      throw new Error(`the run did not stop at the breakpoint: ${await page.textContent('#status')}`);
    }
    steps = stop.steps;
    runRates.push(steps / (stop.elapsedMs / 1000));
    const started = process.hrtime.bigint();
    const r = spawnSync(nativeInterpreter, [sourcePath], {input: workload.input,
                                                         maxBuffer: 1 << 26});
    if (r.status !== 0) throw new Error(`native status ${r.status}`);
    nativeRates.push(steps / (Number(process.hrtime.bigint() - started) / 1e9));
    const stats = spawnSync(nativeRunner, [sourcePath, '--stats'], {input: workload.input,
                                                                     maxBuffer: 1 << 26});
    const statsText = stats.stderr.toString('utf8');
    const seconds = Number(/^seconds: ([\d.e+-]+)$/m.exec(statsText)?.[1]);
    if (stats.status !== 0 || !(seconds > 0)) throw new Error(`hexdelta-run: ${statsText}`);
    // Its run includes the halt step the breakpoint stops before.
    engineRates.push(Number(/^steps: (\d+)$/m.exec(statsText)[1]) / seconds);
  }
  console.log(`run to breakpoint, ${workload.name}: ${steps} steps to the halt line; ` +
              `${m(median(runRates))} M steps/s (worker time, slices of 40 ms), ` +
              `native interpreter to the end ${m(median(nativeRates))} M steps/s (whole ` +
              `process), hexdelta-run --stats ${m(median(engineRates))} M steps/s (engine ` +
              `time); medians of ${rounds}`);
}
await browser.close();
await server.close();
rmSync(dir, {recursive: true, force: true});
