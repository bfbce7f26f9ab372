// Prints how the page holds up under output: the time until it can run a
// program, the longest task on its main thread (Chromium's long tasks)
// while a program writes about 4 MB of control and two-byte characters,
// and how long Stop takes to show while a program floods its output.
//
//   node bench/responsiveness.mjs [rounds=5]
import {launchBrowser, nativeTools, runOnFile, serveSite, siteDir} from '../tests/harness.mjs';
import {openPlayground, setProgram, waitForEnd} from '../tests/page.mjs';

const rounds = Number(process.argv[2] ?? 5);

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// Cells: an outer count, a middle and an inner one of 255 each, and the
// character written: 14 writes a pass, each one more than the last, so the
// codes run through all 256 (controls, ASCII, two-byte characters).
function floodSource(outer) {
  const writes = Array(14).fill(':').join(' + ');
  const inner = `> ${writes} + < -`;
  const body = `> +255 while > +255 while ${inner} end < - end < -`;
  return outer > 0 ? `+${outer} while ${body} end halt`
                   : `+ while > ${writes} + < end halt`;  // never ends
}

async function assembled(text) {
  const r = await runOnFile(nativeTools.assembler, 'flood.hda', text, (p) => [p]);
  if (r.status !== 0) throw new Error(`hexdelta-asm: ${r.stderr}`);
  return r.stdout.toString('utf8');
}

// Long tasks from the page's start, kept where the page can read them.
const kObserveLongTasks = `
  window.longTasks = [];
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) window.longTasks.push({start: e.startTime, ms: e.duration});
  }).observe({type: 'longtask', buffered: true});
`;

const server = await serveSite(siteDir);
const browser = await launchBrowser();
await browser.context.addInitScript(kObserveLongTasks);

const loads = [];
for (let i = 0; i < rounds; ++i) {
  const {page} = await openPlayground(browser.context, server.url);
  loads.push(Number(await page.evaluate(() => document.body.dataset.readyMs)));
  await page.close();
}
console.log(`page: ready to run after ${median(loads).toFixed(1)} ms (median of ${rounds}, ` +
            `from navigation)`);

const finite = await assembled(floodSource(3));
const endless = await assembled(floodSource(0));

const longest = [];
const shownAfter = [];
let written = '';
for (let i = 0; i < rounds; ++i) {
  const {page} = await openPlayground(browser.context, server.url);
  await setProgram(page, {source: finite});
  const started = await page.evaluate(() => {
    window.longTasks = [];
    return performance.now();
  });
  await page.click('#run');
  await waitForEnd(page);
  const r = await page.evaluate((t0) => ({
    longest: Math.max(0, ...window.longTasks.filter((t) => t.start >= t0).map((t) => t.ms)),
    now: performance.now() - t0,
    count: document.getElementById('byte-count').textContent,
    state: document.body.dataset.state,
  }), started);
  if (r.state !== 'halted') throw new Error(`the flood ended ${r.state}`);
  longest.push(r.longest);
  shownAfter.push(r.now);
  written = r.count;
  await page.close();
}
console.log(`4 MB output (${written}): longest main-thread task ${median(longest).toFixed(0)} ms ` +
            `(worst of ${rounds} runs ${Math.max(...longest).toFixed(0)} ms; 0 means none ` +
            `over 50 ms), all drawn ${median(shownAfter).toFixed(0)} ms after Run (medians)`);

const latencies = [];
const floodTasks = [];
for (let i = 0; i < rounds; ++i) {
  const {page} = await openPlayground(browser.context, server.url);
  await setProgram(page, {source: endless});
  await page.evaluate(() => {
    window.longTasks = [];
    document.getElementById('stop').addEventListener('click', (event) => {
      window.stopClicked = event.timeStamp;
    }, {capture: true});
    new MutationObserver(() => {
      if (document.body.dataset.state !== 'stopped' || window.stopShown) return;
      requestAnimationFrame((frameTime) => { window.stopShown = frameTime; });
    }).observe(document.body, {attributes: true, attributeFilter: ['data-state']});
  });
  await page.click('#run');
  // A second of flooding before Stop.
  await page.waitForFunction(() => document.getElementById('output').scrollHeight > 0);
  await page.waitForTimeout(1000);
  await page.click('#stop');
  await page.waitForFunction(() => window.stopShown !== undefined);
  const r = await page.evaluate(() => ({
    latency: window.stopShown - window.stopClicked,
    longest: Math.max(0, ...window.longTasks.map((t) => t.ms)),
    count: document.getElementById('byte-count').textContent,
  }));
  latencies.push(r.latency);
  floodTasks.push(r.longest);
  await page.close();
}
console.log(`Stop under a flood: shown ${median(latencies).toFixed(1)} ms after the click ` +
            `(median of ${rounds}, worst ${Math.max(...latencies).toFixed(1)} ms); longest ` +
            `main-thread task while flooding ${median(floodTasks).toFixed(0)} ms (median)`);
await browser.close();
await server.close();
