// Exact bytes in and out: input and program files opened or dropped, large
// input held as bytes, the output saved, and the program carried by a link.
import assert from 'node:assert/strict';
import {describe, test} from 'node:test';

import {programOutput, runNative} from './harness.mjs';
import {editorState, openPlayground, savedOutput, setProgram, setSource, shownResult,
        waitForEnd} from './page.mjs';
import {straightReader} from './programs.mjs';
import {browserSession} from './session.mjs';

const session = browserSession();

async function runAndCompare(page, sourceBytes, inputBytes) {
  await page.click('#run');
  await waitForEnd(page);
  const shown = await shownResult(page);
  const native = await runNative(sourceBytes, inputBytes);
  assert.deepEqual(shown.bytes, programOutput(native));
  const finished = native.stdout.includes(Buffer.from('Execution complete.'));
  assert.equal(shown.errorText, finished ? '' : native.stderr.toString('utf8'));
  return shown;
}

// Lines of numbers with bare CRs, CR LF ends and empty lines among them.
function awkwardInput(lines) {
  const parts = [];
  for (let i = 0; i < lines; ++i) {
    parts.push([`${i % 200}\n`, `${i % 7}\r${i % 5}\n`, '\r\n', `-${i % 9}\r`, '\n'][i % 5]);
  }
  return Buffer.from(parts.join(''));
}

async function dropFile(page, selector, name, bytes) {
  const dataTransfer = await page.evaluateHandle(({name, bytes}) => {
    const data = new DataTransfer();
    data.items.add(new File([new Uint8Array(bytes)], name));
    return data;
  }, {name, bytes: Array.from(bytes)});
  await page.dispatchEvent(selector, 'drop', {dataTransfer});
}

describe('input', () => {
  test('a large input file with bare CRs is given byte for byte, not as a text box', async () => {
    const {page, problems} = await openPlayground(session.browser.context, session.server.url);
    const input = awkwardInput(200000);
    assert.ok(input.length > 500000);
    const source = straightReader(2);
    await setProgram(page, {source});
    await page.setInputFiles('#input-chooser', {name: 'big.in', mimeType: 'text/plain', buffer: input});
    await page.waitForSelector('#input-held:not([hidden])');
    assert.match(await page.textContent('#input-summary'), new RegExp(`^big.in: ${input.length} bytes`));
    assert.equal(await page.isVisible('#input'), false);
    assert.equal(await page.inputValue('#input'), '');
    await runAndCompare(page, Buffer.from(source), input);
    assert.deepEqual(problems, []);
    await page.close();
  });

  const drops = [
    {name: 'dropped on the input', selector: '#input', bytes: Buffer.from('7\r\n8\r9\n'), editable: false},
    {name: 'dropped on the input, plain lines', selector: '#input-area', bytes: Buffer.from('7\n8\n'),
     editable: true},
  ];
  for (const d of drops) {
    test(`a file ${d.name} becomes the input`, async () => {
      const {page} = await openPlayground(session.browser.context, session.server.url);
      const source = '49f0f';  // , . : _ _
      await setProgram(page, {source});
      await dropFile(page, d.selector, 'x.in', d.bytes);
      await page.waitForSelector('#input-held:not([hidden])');
      assert.equal((await editorState(page)).text, source);
      await runAndCompare(page, Buffer.from(source), d.bytes);
      assert.equal(await page.isEnabled('#input-edit'), d.editable);
      if (d.editable) {
        await page.click('#input-edit');
        assert.equal(await page.inputValue('#input'), d.bytes.toString('utf8'));
      }
      await page.close();
    });
  }

  const pastes = [
    {name: 'a large paste', text: '12\n'.repeat(100000),
     summary: /^pasted text: 300000 bytes, 100000 lines;/},
    // The box would make the CR a line end.
    {name: 'a small paste with a bare CR', text: '7\r8\n', summary: /^pasted text: 4 bytes, 1 line, 1 CR;/},
  ];
  for (const p of pastes) {
    test(`${p.name} is held as bytes and read exactly; typed lines go back in the box`, async () => {
      const {page} = await openPlayground(session.browser.context, session.server.url);
      const paste = (text) => page.evaluate((t) => {
        const data = new DataTransfer();
        data.setData('text/plain', t);
        document.getElementById('input').dispatchEvent(
          new ClipboardEvent('paste', {clipboardData: data, bubbles: true, cancelable: true}));
      }, text);
      const source = '49f0f';  // , . : _ _
      await setProgram(page, {source});
      await page.focus('#input');
      await paste(p.text);
      await page.waitForSelector('#input-held:not([hidden])');
      assert.match(await page.textContent('#input-summary'), p.summary);
      await runAndCompare(page, Buffer.from(source), Buffer.from(p.text));
      await setProgram(page, {source, input: '65'});
      assert.equal(await page.inputValue('#input'), '65');
      assert.equal(await page.isVisible('#input-held'), false);
      await page.close();
    });
  }

  // Chromium lays out a closed box's content, hidden; with one on the page,
  // Ctrl+A in 20,000 typed lines took 25 s (bench/responsiveness.mjs).
  test('the content of a closed box is not laid out; an open one is', async () => {
    const {page} = await openPlayground(session.browser.context, session.server.url);
    await page.click('#bytes-details summary');
    const shown = await page.evaluate(() => Array.from(document.querySelectorAll('details'), (d) =>
      `${d.id || d.className} ${d.open ? 'open' : 'closed'}: ` +
      getComputedStyle(d, '::details-content').display));
    assert.deepEqual(shown, ['assembled-details closed: none', 'shortcuts closed: none',
                             'bytes-details open: block']);
    await page.close();
  });
});

describe('program files', () => {
  const files = [
    // CR, bytes that are no UTF-8, and a comment: run as they are.
    {name: 'raw.hex', bytes: Buffer.from([0x32, 0x30, 0x0d, 0x35, 0x30, 0xff, 0x2f, 0xfe, 0x2f,
                                          0x46, 0x30]), mode: 'digits', text: null},
    // A byte order mark and CR LF ends stay in the editor's text.
    {name: 'bom.hex', bytes: Buffer.from('\ufeff/x/ 20\r\n50\r\nF0\r\n'), mode: 'digits',
     text: '\ufeff/x/ 20\r\n50\r\nF0\r\n'},
    {name: 'hi.hda', bytes: Buffer.from('+72 :\r\nhalt\n'), mode: 'asm', text: '+72 :\r\nhalt\n'},
  ];
  for (const f of files) {
    test(`${f.name} opens as its exact bytes`, async () => {
      const {page, problems} = await openPlayground(session.browser.context, session.server.url);
      await page.setInputFiles('#program-chooser', {name: f.name, mimeType: 'text/plain',
                                                     buffer: f.bytes});
      await page.waitForFunction((name) => document.getElementById('notice').textContent
        .includes(name), f.name);
      assert.equal(await page.isChecked(`input[name="mode"][value="${f.mode}"]`), true);
      if (f.text !== null) assert.equal((await editorState(page)).text, f.text);
      else assert.match(await page.textContent('#notice'), /not UTF-8/);
      if (f.mode === 'digits') {
        await runAndCompare(page, f.bytes, Buffer.alloc(0));
      } else {
        await page.click('#run');
        await waitForEnd(page);
        assert.deepEqual((await shownResult(page)).bytes, Buffer.from('H'));
      }
      assert.deepEqual(problems, []);
      await page.close();
    });
  }

  test('a program dropped on the editor replaces the source', async () => {
    const {page} = await openPlayground(session.browser.context, session.server.url);
    await dropFile(page, '#source .cm-content', 'two.hex', Buffer.from('2050F0'));
    await page.waitForFunction(() => document.getElementById('notice').textContent.includes('two.hex'));
    assert.equal((await editorState(page)).text, '2050F0');
    await page.close();
  });

  test('the output is saved as a file of its exact bytes', async () => {
    const {page} = await openPlayground(session.browser.context, session.server.url);
    // : : _ _ on a cell of 0, after - twenty-three times: two-byte characters.
    await setProgram(page, {source: '30303030303030303030303' + '9f0f'});
    await page.click('#run');
    await waitForEnd(page);
    const saved = await savedOutput(page);
    assert.equal(saved.name, 'output.bin');
    assert.deepEqual(saved.bytes, Buffer.from([0xc3, 0xa9, 0xc3, 0xa9]));
    await page.close();
  });
});

describe('links', () => {
  const programs = [
    {name: 'typed input', mode: 'digits', source: '/reads/ 49f0f', input: '65', everyLap: false},
    {name: 'assembler, every lap', mode: 'asm', source: '+72 : +29 : halt', input: '',
     everyLap: true},
    {name: 'an input file with a CR', mode: 'digits', source: '49f0f',
     inputFile: Buffer.from('6\r6\n'), everyLap: false},
  ];
  for (const p of programs) {
    test(`${p.name}: the link restores the page`, async () => {
      const {page} = await openPlayground(session.browser.context, session.server.url);
      await setProgram(page, {source: p.source, input: p.input ?? '', mode: p.mode});
      if (p.everyLap) await page.check('#every-lap');
      if (p.inputFile) {
        await page.setInputFiles('#input-chooser', {name: 'in', mimeType: 'text/plain',
                                                   buffer: p.inputFile});
        await page.waitForSelector('#input-held:not([hidden])');
      }
      await page.click('#run');
      await waitForEnd(page);
      const before = await shownResult(page);
      await page.click('#share');
      await page.waitForSelector('#share-link:not([hidden])');
      const link = await page.inputValue('#share-link');
      assert.match(link, /#program=[A-Za-z0-9_-]+$/);
      await page.close();

      const {page: opened, problems} = await openPlayground(session.browser.context, link);
      assert.equal((await editorState(opened)).text, p.source);
      assert.equal(await opened.isChecked(`input[name="mode"][value="${p.mode}"]`), true);
      assert.equal(await opened.isChecked('#every-lap'), p.everyLap);
      if (p.inputFile) {
        assert.match(await opened.textContent('#input-summary'),
                     new RegExp(`: ${p.inputFile.length} bytes`));
      } else {
        assert.equal(await opened.inputValue('#input'), p.input);
      }
      await opened.click('#run');
      await waitForEnd(opened);
      const after = await shownResult(opened);
      assert.deepEqual(after.bytes, before.bytes);
      assert.equal(after.errorText, before.errorText);
      assert.deepEqual(problems, []);
      await opened.close();
    });
  }

  const damaged = [
    {name: 'characters outside base64url', fragment: '#program=ab$cd'},
    {name: 'cut in the middle', cut: true},
    {name: 'not compressed at all', fragment: '#program=aGVsbG8gd29ybGQ'},
    {name: 'empty', fragment: '#program='},
  ];
  for (const d of damaged) {
    test(`a damaged link (${d.name}) is reported and the page starts as usual`, async () => {
      let fragment = d.fragment;
      if (d.cut) {
        const {page} = await openPlayground(session.browser.context, session.server.url);
        await setSource(page, '/a longer program, so that half of it is missing/ 2050F0');
        await page.click('#share');
        await page.waitForSelector('#share-link:not([hidden])');
        const link = new URL(await page.inputValue('#share-link'));
        fragment = link.hash.slice(0, Math.floor(link.hash.length / 2));
        await page.close();
      }
      const {page, problems} = await openPlayground(session.browser.context,
                                                    session.server.url + fragment);
      assert.match(await page.textContent('#notice'), /^The link's program could not be read: /);
      assert.notEqual((await editorState(page)).text, '');
      assert.deepEqual(problems, []);
      await page.close();
    });
  }
});
