// The output views on bytes as they arrive in pieces (a run's progress
// messages may cut a character anywhere), and on more bytes than any page
// could draw at once.
import assert from 'node:assert/strict';
import {after, before, describe, test} from 'node:test';

import {openPlayground, rowsText} from './page.mjs';
import {browserSession} from './session.mjs';

const session = browserSession();

// A view of its own on the page, as wide as the page's; bytes are given
// a frame apart, as progress messages come.
async function showInView(page, chunks, {errorText = null} = {}) {
  return page.evaluate(async ({chunks, errorText, rowsTextSource}) => {
    const textOf = new Function(`return ${rowsTextSource}`)();
    const views = await import('./output_view.js');
    const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
    document.getElementById('test-view')?.remove();
    const box = document.createElement('div');
    box.id = 'test-view';
    box.innerHTML = '<div class="output"></div><details open><summary>bytes</summary>' +
                    '<div class="output-hex"></div></details><span></span>';
    document.querySelector('.result-pane').prepend(box);
    const [text, details, count] = box.children;
    const hex = details.querySelector('.output-hex');
    const view = views.createOutputView({text, hex, count});
    for (const chunk of chunks) {
      views.appendOutput(view, new Uint8Array(chunk));
      await frame();
    }
    if (errorText !== null) views.appendErrorText(view, errorText);
    else views.finishOutput(view);
    while (!text.dataset.complete) await frame();
    return {
      text: textOf(text),
      hexRows: Array.from(hex.querySelectorAll('.rows-shown .row'), (r) => r.textContent),
      count: count.textContent,
      markers: Array.from(text.querySelectorAll('.rows-shown span'),
                          (e) => `${e.className}:${e.textContent}`),
      saved: Array.from(views.outputBytes(view)),
    };
  }, {chunks, errorText, rowsTextSource: rowsText.toString()});
}

function hexRows(bytes) {
  const rows = [];
  for (let i = 0; i < bytes.length; i += 16) {
    rows.push(`${i.toString(16).padStart(8, '0')} ` +
              bytes.slice(i, i + 16).map((b) => b.toString(16).toUpperCase().padStart(2, '0'))
                .join(' '));
  }
  return rows;
}

describe('output view', () => {
  let page;
  before(async () => { ({page} = await openPlayground(session.browser.context, session.server.url)); });
  after(async () => { await page.close(); });

  const cases = [
    {name: 'a two-byte character cut in two', chunks: [[0x41, 0xc3], [0xa9, 0x42]],
     text: 'A\u00e9B', markers: ['wide:\u00e9']},
    {name: 'a three-byte character cut twice', chunks: [[0xe2], [0x82], [0xac, 0x21]],
     text: '\u20ac!', markers: ['wide3:\u20ac']},
    {name: 'a line end and a tab', chunks: [[0x31, 0x0a, 0x09, 0x32]], text: '1\nHT2',
     markers: ['ctl:HT']},
    {name: 'NUL and CR', chunks: [[0x00, 0x0d, 0x0a]], text: 'NULCR\n',
     markers: ['ctl:NUL', 'ctl:CR']},
    {name: 'DEL and a two-byte control', chunks: [[0x7f], [0xc2, 0x9f]],
     text: 'DEL\u2039U+009F\u203a', markers: ['ctl:DEL', 'ctl:\u2039U+009F\u203a']},
    {name: 'a lead byte cut off by the end', chunks: [[0x61, 0xc3]], text: 'a\u2039C3\u203a',
     markers: ['bad:\u2039C3\u203a']},
    {name: 'a lead byte followed by no continuation', chunks: [[0xc3, 0x41]],
     text: '\u2039C3\u203aA', markers: ['bad:\u2039C3\u203a']},
    {name: 'a stray continuation byte', chunks: [[0x80, 0x62]], text: '\u203980\u203ab',
     markers: ['bad:\u203980\u203a']},
    {name: 'more than one row of bytes', chunks: [Array.from({length: 20}, (_, i) => 65 + i)],
     text: 'ABCDEFGHIJKLMNOPQRST', markers: []},
  ];
  for (const c of cases) {
    test(`${c.name} is shown byte for byte`, async () => {
      const shown = await showInView(page, c.chunks);
      const bytes = c.chunks.flat();
      assert.equal(shown.text, c.text);
      assert.deepEqual(shown.markers, c.markers);
      assert.deepEqual(shown.hexRows, hexRows(bytes));
      assert.equal(shown.count, `${bytes.length} bytes`);
      assert.deepEqual(shown.saved, bytes);
    });
  }

  test('standard error follows the output on its row, apart from the saved bytes', async () => {
    const shown = await showInView(page, [[0x31, 0xc3]], {errorText: 'Error reading from stream'});
    assert.equal(shown.text, '1\u2039C3\u203aError reading from stream');
    assert.deepEqual(shown.saved, [0x31, 0xc3]);
    assert.deepEqual(shown.hexRows, hexRows([0x31, 0xc3]));
  });

  test('a row longer than the box wraps where the box ends, and every byte stays', async () => {
    // Markers of different widths, so that a wrong count of cells shows.
    const line = [];
    for (let i = 0; i < 300; ++i) line.push(i % 3 === 0 ? 0x00 : i % 3 === 1 ? 0x41 : 0x7f);
    const shown = await showInView(page, [line]);
    const rows = await page.$$eval('#test-view .output .rows-shown .row', (els) =>
      els.map((e) => ({fits: e.scrollWidth <= e.clientWidth, text: e.textContent})));
    assert.ok(rows.length > 1, 'one row for 300 markers');
    assert.ok(rows.every((r) => r.fits && !r.text.includes('\n')));
    assert.equal(shown.text, 'NULADEL'.repeat(100));
  });
});

describe('a flood of output', () => {
  let page;
  before(async () => { ({page} = await openPlayground(session.browser.context, session.server.url)); });
  after(async () => { await page.close(); });

  // 4 MiB of control and two-byte characters, in pieces of 256 KiB.
  const kFlood = 4 << 20;
  function floodBytes() {
    const bytes = [];
    for (let i = 0; bytes.length < kFlood; ++i) {
      if (i % 4 === 3) bytes.push(0xc3, 0xa9);
      else bytes.push(i % 32 === 10 ? 0x01 : i % 32);
    }
    return bytes.slice(0, kFlood);
  }

  test('draws only the rows in sight, and scrolling reaches the last byte', async () => {
    const bytes = floodBytes();
    const chunks = [];
    for (let i = 0; i < bytes.length; i += 256 << 10) chunks.push(bytes.slice(i, i + (256 << 10)));
    const shown = await showInView(page, chunks);
    assert.equal(shown.count, `${kFlood} bytes`);
    assert.equal(shown.saved.length, kFlood);
    const drawn = await page.$$eval('#test-view .rows-shown .row', (rows) => rows.length);
    assert.ok(drawn < 200, `${drawn} rows drawn`);
    // The byte view's last row, at the end of its scroll.
    const lastHex = await page.evaluate(async () => {
      const hex = document.querySelector('#test-view .output-hex');
      hex.scrollTop = hex.scrollHeight;
      await new Promise((resolve) => setTimeout(resolve, 50));
      const rows = hex.querySelectorAll('.rows-shown .row');
      return rows[rows.length - 1].textContent;
    });
    assert.equal(lastHex, hexRows(bytes).at(-1));
  });

  // The debugger shows its output at each stop, before the run ends: a
  // character whose lead byte is the last one kept never gets the rest.
  test('a character cut at the kept limit shows its lead byte at once, as at the end', async () => {
    const last = await page.evaluate(async () => {
      const views = await import('./output_view.js');
      const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
      const box = document.createElement('div');
      box.innerHTML = '<div class="output"></div><div class="output-hex"></div><span></span>';
      document.querySelector('.result-pane').prepend(box);
      const [text, hex, count] = box.children;
      const view = views.createOutputView({text, hex, count});
      const bytes = new Uint8Array(views.kKeptBytes + 1).fill(0x41);
      bytes.set([0x0a, 0xc3, 0xa9], views.kKeptBytes - 2);
      views.appendOutput(view, bytes);
      // All cut into rows, or no more to come of it.
      let still = 0;
      for (let indexed = -1; view.indexed < view.length && still < 30; await frame()) {
        still = view.indexed === indexed ? still + 1 : 0;
        indexed = view.indexed;
      }
      text.scrollTop = text.scrollHeight;
      await frame();
      await frame();
      const rows = text.querySelectorAll('.rows-shown .row');
      const shown = rows[rows.length - 1].textContent;
      box.remove();
      return shown;
    });
    assert.equal(last, '\u2039C3\u203a');
  });

  test('says how much was cut past what the page keeps', async () => {
    const shown = await page.evaluate(async () => {
      const views = await import('./output_view.js');
      const box = document.createElement('div');
      box.innerHTML = '<div class="output"></div><div class="output-hex"></div><span></span>';
      document.body.append(box);
      const [text, hex, count] = box.children;
      const view = views.createOutputView({text, hex, count});
      const piece = new Uint8Array(1 << 20).fill(0x41);
      for (let i = 0; i < (views.kKeptBytes >> 20) + 3; ++i) views.appendOutput(view, piece);
      views.finishOutput(view);
      while (!text.dataset.complete) await new Promise((r) => requestAnimationFrame(r));
      return {count: count.textContent, kept: views.outputBytes(view).length,
              limit: views.kKeptBytes};
    });
    assert.equal(shown.kept, shown.limit);
    const written = shown.limit + (3 << 20);
    assert.equal(shown.count, `${written} bytes; only the first ` +
                 `${shown.limit} are kept and shown, ` +
                 `${3 << 20} cut`);
  });
});
