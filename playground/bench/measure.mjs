// Prints the playground's figures: how long the page takes until it can run
// a program, and steps per second in the browser against the native
// interpreter on the same program and input.
//
//   node bench/measure.mjs [passes=2000] [digitPairs=50000]
import {spawnSync} from 'node:child_process';
import {mkdtempSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';

import {launchBrowser, nativeInterpreter, serveSite, siteDir} from '../tests/harness.mjs';
import {openPlayground, runOnPage} from '../tests/page.mjs';
import {straightReader, straightReaderFailingStep} from '../tests/programs.mjs';

const passes = Number(process.argv[2] ?? 2000);
const pairs = Number(process.argv[3] ?? 50000);
const rounds = 5;
const source = straightReader(pairs);
const input = '1\n'.repeat(passes);
const steps = straightReaderFailingStep(pairs, passes);

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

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

const {page} = await openPlayground(browser.context, server.url);
const browserRates = [];
for (let i = 0; i < rounds; ++i) {
  await runOnPage(page, {source, input});
  const shown = await page.evaluate(() => document.body.dataset.lastRun);
  const run = JSON.parse(shown);
  if (run.steps !== steps) throw new Error(`browser ran ${run.steps} steps, expected ${steps}`);
  browserRates.push(run.steps / (run.elapsedMs / 1000));
}
await browser.close();
await server.close();

const dir = mkdtempSync(join(tmpdir(), 'hexdelta-measure-'));
const sourcePath = join(dir, 'straight.hex');
writeFileSync(sourcePath, source);
const nativeRates = [];
for (let i = 0; i < rounds; ++i) {
  const started = process.hrtime.bigint();
  const r = spawnSync(nativeInterpreter, [sourcePath], {input, maxBuffer: 1 << 26});
  const seconds = Number(process.hrtime.bigint() - started) / 1e9;
  if (r.status !== 255) throw new Error(`native run ended with status ${r.status}`);
  nativeRates.push(steps / seconds);
}
rmSync(dir, {recursive: true, force: true});

const m = (x) => (x / 1e6).toFixed(1);
console.log(`page: ready to run after ${median(loads.map((l) => l.ready)).toFixed(1)} ms ` +
            `(median of ${rounds}; navigation to ready as seen by the test: ` +
            `${median(loads.map((l) => l.wall)).toFixed(1)} ms)`);
console.log(`program: ${source.length} digits, ${passes} input lines, ${steps} steps`);
console.log(`browser: ${m(median(browserRates))} M steps/s (median of ${rounds}, engine time only)`);
console.log(`native:  ${m(median(nativeRates))} M steps/s (median of ${rounds}, whole process)`);
console.log(`browser / native: ${(median(browserRates) / median(nativeRates)).toFixed(2)}`);
