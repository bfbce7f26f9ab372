// Prints how the page holds up under output: the time until it can run a
// program, the longest task on its main thread (Chromium's long tasks)
// while a program writes about 4 MB of control and two-byte characters,
// and how long Stop takes to show while a program floods its output; and
// how long the input and the editor take to select and delete 20,000 lines
// and to take a paste of 610,555 characters.
//
//   node bench/responsiveness.mjs [rounds=5]
import {launchBrowser, nativeTools, runOnFile, serveSite, siteDir} from '../tests/harness.mjs';
import {openPlayground, setProgram, waitForEnd} from '../tests/page.mjs';

import {floodSource} from './flood.mjs';

const rounds = Number(process.argv[2] ?? 5);

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

async function assembled(text) {
  const r = await runOnFile(nativeTools.assembler, 'flood.hda', text, (p) => [p]);
  if (r.status !== 0) throw new Error(`hexdelta-asm: ${r.stderr}`);
  return r.stdout.toString('utf8');
}

// Long tasks from the page's start, kept where the page can read them; and,
// since Chromium reports only those over 50 ms, the longest wait between
// the ticks of a 10 ms timer, which any task in between delays.
const kObserveLongTasks = `
  window.longTasks = [];
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) window.longTasks.push({start: e.startTime, ms: e.duration});
  }).observe({type: 'longtask', buffered: true});
  let lastTick = performance.now();
  window.longestTick = 0;
  window.resetTicks = () => { window.longestTick = 0; lastTick = performance.now(); };
  setInterval(() => {
    const now = performance.now();
    window.longestTick = Math.max(window.longestTick, now - lastTick);
    lastTick = now;
  }, 10);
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
const ticks = [];
const shownAfter = [];
let written = '';
for (let i = 0; i < rounds; ++i) {
  const {page} = await openPlayground(browser.context, server.url);
  await setProgram(page, {source: finite});
  const started = await page.evaluate(() => {
    window.longTasks = [];
    window.resetTicks();
    return performance.now();
  });
  await page.click('#run');
  await waitForEnd(page);
  const r = await page.evaluate((t0) => ({
    longest: Math.max(0, ...window.longTasks.filter((t) => t.start >= t0).map((t) => t.ms)),
    tick: window.longestTick,
    now: performance.now() - t0,
    count: document.getElementById('byte-count').textContent,
    state: document.body.dataset.state,
  }), started);
  if (r.state !== 'halted') throw new Error(`the flood ended ${r.state}`);
  longest.push(r.longest);
  ticks.push(r.tick);
  shownAfter.push(r.now);
  written = r.count;
  await page.close();
}
console.log(`4 MB output (${written}): longest main-thread task ${median(longest).toFixed(0)} ms ` +
            `(worst of ${rounds} runs ${Math.max(...longest).toFixed(0)} ms; 0 means none ` +
            `over 50 ms), longest wait between 10 ms timer ticks ${median(ticks).toFixed(0)} ms ` +
            `(worst ${Math.max(...ticks).toFixed(0)} ms), all drawn ` +
            `${median(shownAfter).toFixed(0)} ms after Run (medians)`);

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
      requestAnimationFrame(() => { window.stopShown = performance.now(); });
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
// From the key to the next frame drawn after it.
async function timeKeys(page, keys) {
  const started = await page.evaluate(() => performance.now());
  for (const key of keys) await page.keyboard.press(key);
  return page.evaluate((t0) => new Promise((resolve) => {
    requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - t0), 0));
  }), started);
}

// Under 64 KiB, so that the box keeps them as typed lines.
const kLines = Array.from({length: 20000}, (_, i) => String(i % 100)).join('\n');
const kPasted = 'x'.repeat(610555);
const editing = {input: [], editor: [], paste: []};
await browser.context.grantPermissions(['clipboard-read', 'clipboard-write'], {origin: server.url});
const clipboard = (page, text) => page.evaluate((t) => navigator.clipboard.writeText(t), text);
for (let i = 0; i < rounds; ++i) {
  const {page} = await openPlayground(browser.context, server.url);
  await clipboard(page, kLines);
  await page.focus('#input');
  await page.keyboard.press('ControlOrMeta+V');
  if ((await page.inputValue('#input')).length !== kLines.length) throw new Error('no paste');
  editing.input.push(await timeKeys(page, ['ControlOrMeta+A', 'Delete']));
  if (await page.inputValue('#input') !== '') throw new Error('the input was not deleted');
  await clipboard(page, kPasted);
  editing.paste.push(await timeKeys(page, ['ControlOrMeta+V']));
  if (!await page.isVisible('#input-held')) throw new Error('the paste was not held as bytes');
  await clipboard(page, kLines);
  await page.click('#source .cm-content');
  await page.keyboard.press('ControlOrMeta+V');
  editing.editor.push(await timeKeys(page, ['ControlOrMeta+A', 'Delete']));
  await page.close();
}
console.log(`editing (medians of ${rounds}, from the key to the next frame): Ctrl+A and ` +
            `Delete in 20,000 typed input lines ${median(editing.input).toFixed(0)} ms, in ` +
            `20,000 lines of the editor ${median(editing.editor).toFixed(0)} ms; a paste of ` +
            `610,555 characters into the input (held as bytes) ` +
            `${median(editing.paste).toFixed(0)} ms`);
await browser.close();
await server.close();
