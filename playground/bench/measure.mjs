// Prints the playground's figures: how long the page takes until it can run
// a program, and steps per second in the browser against the native
// interpreter on the same programs and inputs: a straight program without
// loops, and three nested loops (nested_loops.hda, assembled by hexdelta-asm).
//
//   node bench/measure.mjs [passes=2000] [digitPairs=50000] [outerCount=60]
import {spawnSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {loadavg, tmpdir} from 'node:os';
import {dirname, join} from 'node:path';
import {fileURLToPath} from 'node:url';

import {launchBrowser, nativeInterpreter, nativeTools, runOnFile, serveSite, siteDir}
  from '../tests/harness.mjs';
import {openPlayground, runOnPage} from '../tests/page.mjs';
import {straightReader, straightReaderFailingStep} from '../tests/programs.mjs';

const passes = Number(process.argv[2] ?? 2000);
const pairs = Number(process.argv[3] ?? 50000);
const outerCount = Number(process.argv[4] ?? 60);
const rounds = 5;

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

async function assembled(path) {
  const r = await runOnFile(nativeTools.assembler, 'program.hda', readFileSync(path), (p) => [p]);
  if (r.status !== 0) throw new Error(`hexdelta-asm ${path}: ${r.stderr}`);
  return r.stdout.toString('utf8');
}

const workloads = [
  {
    name: 'straight',
    source: straightReader(pairs),
    input: '1\n'.repeat(passes),
    steps: straightReaderFailingStep(pairs, passes),
  },
  {
    name: 'nested loops',
    source: await assembled(join(dirname(fileURLToPath(import.meta.url)), 'nested_loops.hda')),
    // The second line answers the interpreter's closing prompt.
    input: `${outerCount}\n\n`,
  },
];

const server = await serveSite(siteDir);
const browser = await launchBrowser();

const loads = [];
for (let i = 0; i < rounds; ++i) {
  const started = performance.now();
  const {page} = await openPlayground(browser.context, server.url);
  loads.push({wall: performance.now() - started,
              ready: Number(await page.evaluate(() => document.body.dataset.readyMs))});
  await page.close();
}
console.log(`page: ready to run after ${median(loads.map((l) => l.ready)).toFixed(1)} ms ` +
            `(median of ${rounds}, from navigation; as the test sees it: ` +
            `${median(loads.map((l) => l.wall)).toFixed(1)} ms)`);

const dir = mkdtempSync(join(tmpdir(), 'hexdelta-measure-'));
const {page} = await openPlayground(browser.context, server.url);
const m = (x) => (x / 1e6).toFixed(1);
for (const workload of workloads) {
  const sourcePath = join(dir, 'program.hex');
  writeFileSync(sourcePath, workload.source);
  // Rounds alternate between the two, so that a change in the machine's load
  // weighs on both alike.
  const browserRates = [];
  const nativeRates = [];
  let steps = workload.steps;
  for (let i = 0; i < rounds; ++i) {
    await runOnPage(page, {source: workload.source, input: workload.input});
    const run = JSON.parse(await page.evaluate(() => document.body.dataset.lastRun));
    if (steps !== undefined && run.steps !== steps) {
      throw new Error(`${workload.name}: browser ran ${run.steps} steps, expected ${steps}`);
    }
    steps = run.steps;
    browserRates.push(run.steps / (run.elapsedMs / 1000));

    const started = process.hrtime.bigint();
    const r = spawnSync(nativeInterpreter, [sourcePath], {input: workload.input,
                                                         maxBuffer: 1 << 26});
    const seconds = Number(process.hrtime.bigint() - started) / 1e9;
    if (r.status !== 0 && r.status !== 255) throw new Error(`native status ${r.status}`);
    nativeRates.push(steps / seconds);
  }
  console.log(`${workload.name}: ${workload.source.length} digits, ${steps} steps; ` +
              `browser ${m(median(browserRates))} M steps/s (engine time), ` +
              `native ${m(median(nativeRates))} M steps/s (whole process), ` +
              `browser / native ${(median(browserRates) / median(nativeRates)).toFixed(2)} ` +
              `(medians of ${rounds})`);
}
await browser.close();
await server.close();
rmSync(dir, {recursive: true, force: true});
console.log(`load average at the end: ${loadavg().map((x) => x.toFixed(1)).join(' ')}`);
