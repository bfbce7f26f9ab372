// The page on a phone-sized screen and by keyboard alone: nothing wider
// than the screen, targets a finger can hit, fields phones do not zoom
// into, the result in view after Run, every control reached by Tab with a
// ring that shows, and what assistive technology is told.
import assert from 'node:assert/strict';
import {describe, test} from 'node:test';

import {saveArtifact} from './harness.mjs';
import {openPlayground, runOnPage, setProgram, waitForEnd} from './page.mjs';
import {browserSession} from './session.mjs';

const session = browserSession();
const kPhone = {width: 375, height: 667};

// Controls a person can act on, as drawn now.
const kControls = 'button, select, textarea, input:not([type=file]), summary, [tabindex], ' +
                  '.cm-content, .cm-lineNumbers .cm-gutterElement';

async function openOnPhone() {
  const {page, problems} = await openPlayground(session.browser.context, session.server.url);
  await page.setViewportSize(kPhone);
  return {page, problems};
}

// A page with something in every part: assembler errors, output with
// markers, a trace, bytes in hexadecimal, a long source line.
async function busyPage(page) {
  await runOnPage(page, {source: '; ' + 'long comment '.repeat(20) + '\n+ oops', mode: 'asm'});
  await runOnPage(page, {source: '/' + 'x'.repeat(300) + '/ 60f0' + '27'.repeat(200),
                         traceSteps: 50, maxSteps: 3000});
  await page.click('#bytes-details summary');
}

describe('on a phone', () => {
  test('nothing is wider than the screen', async () => {
    const {page} = await openOnPhone();
    await busyPage(page);
    const widths = await page.evaluate(() => ({
      page: document.documentElement.scrollWidth, screen: document.documentElement.clientWidth,
    }));
    assert.equal(widths.page, widths.screen);
    await page.close();
  });

  test('every control is at least 24 px across, every field has 16 px text', async () => {
    const {page} = await openOnPhone();
    await busyPage(page);
    const tooSmall = await page.evaluate((selector) => {
      const found = [];
      for (const element of document.querySelectorAll(selector)) {
        const box = element.getBoundingClientRect();
        const drawn = box.width > 0 && box.height > 0 &&
                      getComputedStyle(element).visibility !== 'hidden';
        if (!drawn) continue;
        const name = `${element.tagName.toLowerCase()}#${element.id}.${element.className}`;
        if (box.width < 24 || box.height < 24) found.push(`${name}: ${box.width}x${box.height}`);
        const field = element.matches('input, select, textarea, .cm-content');
        const size = getComputedStyle(element).fontSize;
        if (field && size !== '16px') found.push(`${name}: text ${size}`);
      }
      return found;
    }, kControls);
    assert.deepEqual(tooSmall, []);
    await page.close();
  });

  test('after Run the status and the output are in view', async () => {
    const {page} = await openOnPhone();
    await setProgram(page, {source: '2050F0'});
    await page.evaluate(() => window.scrollTo(0, 0));
    await page.click('#run');
    await waitForEnd(page);
    const inView = await page.evaluate(() => ['status', 'output'].map((id) => {
      const box = document.getElementById(id).getBoundingClientRect();
      return box.top >= 0 && box.top < window.innerHeight - 40;
    }));
    assert.deepEqual(inView, [true, true]);
    saveArtifact('screenshot-phone-after-run.png', await page.screenshot());
    await page.close();
  });
});

describe('by keyboard', () => {
  test('Tab reaches every control, each with a visible ring, and Enter on Run runs', async () => {
    const {page} = await openPlayground(session.browser.context, session.server.url);
    await page.click('#bytes-details summary');  // its box takes focus once open
    const wanted = await page.evaluate(() => {
      const all = document.querySelectorAll(
        'button:not([disabled]), select, textarea, input:not([type=file]):not([disabled]), ' +
        'summary, [tabindex="0"], .cm-content');
      return Array.from(all).filter((e) => e.getClientRects().length > 0).map((e, i) => {
        e.dataset.wanted = String(i);
        return i;
      });
    });
    await page.evaluate(() => document.activeElement?.blur());
    const reached = new Set();
    const noRing = [];
    for (let i = 0; i < 4 * wanted.length && reached.size < wanted.length; ++i) {
      await page.keyboard.press('Tab');
      const focus = await page.evaluate(() => {
        const e = document.activeElement;
        // The editor draws its ring on its box.
        const ringed = e.closest('.editor') ?? e;
        const style = getComputedStyle(ringed);
        return {wanted: e.dataset.wanted ?? null, id: e.id || e.className,
                ring: style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 2};
      });
      if (focus.wanted === null) continue;
      reached.add(Number(focus.wanted));
      if (!focus.ring) noRing.push(focus.id);
      // Radios are one stop; the arrows move within them.
      if (focus.id === '' && await page.evaluate(() => document.activeElement.type === 'radio')) {
        await page.keyboard.press('ArrowRight');
        reached.add(Number(await page.evaluate(() => document.activeElement.dataset.wanted)));
        await page.keyboard.press('ArrowLeft');
      }
    }
    const missed = await page.evaluate((seen) => Array.from(document.querySelectorAll('[data-wanted]'))
      .filter((e) => !seen.includes(Number(e.dataset.wanted)))
      .map((e) => `${e.tagName.toLowerCase()}#${e.id}`), [...reached]);
    assert.deepEqual(missed, []);
    assert.deepEqual(noRing, []);
    // Among them the editor and the output's box, which scrolls by keys.
    const must = await page.evaluate(() => ['#source .cm-content', '#output', '#output-hex', '#run',
                                            '#open-input', '#share', '#save-output']
      .map((s) => document.querySelector(s)?.dataset.wanted ?? null));
    assert.ok(must.every((i) => i !== null && reached.has(Number(i))), JSON.stringify(must));

    await setProgram(page, {source: '2050F0'});
    await page.focus('#run');
    await page.keyboard.press('Enter');
    await waitForEnd(page);
    assert.equal(await page.getAttribute('body', 'data-state'), 'halted');
    await page.close();
  });
});

describe('assistive technology', () => {
  test('the output is a region named Output, and the run status the one live region', async () => {
    const {page} = await openPlayground(session.browser.context, session.server.url);
    await runOnPage(page, {source: '2050F0'});
    await page.click('#bytes-details summary');
    const cdp = await page.context().newCDPSession(page);
    const {nodes} = await cdp.send('Accessibility.getFullAXTree');
    const named = (role, name) => nodes.filter((n) => !n.ignored && n.role?.value === role &&
                                               n.name?.value === name);
    assert.equal(named('region', 'Output').length, 1);
    assert.equal(named('region', 'Output bytes').length, 1);
    // The editor keeps its own, silent unless a search or a command says
    // what it did.
    const live = await page.evaluate(() => Array.from(document.querySelectorAll(
      '[aria-live], [role=status], [role=alert], [role=log], [role=timer], [role=marquee], output'),
      (e) => e.id || e.className).filter((name) => name !== 'cm-announced'));
    assert.deepEqual(live, ['status']);
    await page.close();
  });
});
