// Prints how long the page's Step back takes at the end of a run of about a
// billion steps (bench/debug/long_run.hda and long_write.hda of the
// repository, as bench_debug_reverse measures them natively): the worker's
// time for the command and the wall time in the page, from the click to the
// views drawn again.
//
//   node bench/measure_going_back.mjs [backs=5]
import {readFileSync} from 'node:fs';
import {join} from 'node:path';

import {command, nativeSourceMap} from '../tests/debugger_page.mjs';
import {launchBrowser, repoRoot, serveSite, siteDir} from '../tests/harness.mjs';
import {openPlayground, setProgram} from '../tests/page.mjs';

const backs = Number(process.argv[2] ?? 5);

const server = await serveSite(siteDir);
const browser = await launchBrowser();
const {page} = await openPlayground(browser.context, server.url);
const lastStop = async () => JSON.parse(await page.evaluate(() => document.body.dataset.lastDebugStop));

for (const name of ['long_run.hda', 'long_write.hda']) {
  const {program} = await nativeSourceMap(readFileSync(join(repoRoot, 'bench/debug', name), 'utf8'));
  await setProgram(page, {source: program, input: ''});
  await page.fill('#breakpoint-positions', '');
  let started = Date.now();
  await command(page, 'debug-run');
  const end = await lastStop();
  console.log(`${name}: ${end.steps} steps to the halt in ${((Date.now() - started) / 1000).toFixed(2)} s`);
  const worker = [];
  const wall = [];
  for (let i = 0; i < backs; ++i) {
    started = performance.now();
    await command(page, 'debug-step-back');
    wall.push(performance.now() - started);
    worker.push((await lastStop()).elapsedMs);
    await command(page, 'debug-step');
  }
  const fmt = (values) => `${Math.max(...values).toFixed(1)} ms slowest, ` +
    `${(values.reduce((a, b) => a + b, 0) / values.length).toFixed(1)} ms mean`;
  console.log(`  Step back at the end: worker ${fmt(worker)}; page ${fmt(wall)} (${backs} times)`);
}

await browser.close();
await server.close();
