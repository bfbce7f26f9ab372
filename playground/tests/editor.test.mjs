// The source editor: highlighting, undo, search, the gutter and the marks
// the debugger and the assembler put on it.
import assert from 'node:assert/strict';
import {describe, test} from 'node:test';

import {editorState, openPlayground, runOnPage, setSource} from './page.mjs';
import {browserSession} from './session.mjs';

const session = browserSession();

// The colour of each highlighted piece of the first line, keyed by its text.
async function colours(page) {
  return page.$$eval('#source .cm-line:first-child span', (spans) =>
    Object.fromEntries(spans.map((s) => [s.textContent.trim(), getComputedStyle(s).color])));
}

describe('highlighting', () => {
  const cases = [
    {mode: 'digits', source: '/note/ 2050 xyz F0', kinds: {'/note/': 'comment', '2050': 'digit',
                                                           'F0': 'digit', 'xyz': 'ignored'}},
    {mode: 'asm', source: '+72 : while halt ; says hi',
     kinds: {'+': 'symbol', ':': 'symbol', 'while': 'word', 'halt': 'word',
             '; says hi': 'comment', '72': 'count'}},
  ];
  for (const c of cases) {
    test(`${c.mode}: each kind of text has its own colour`, async () => {
      const {page} = await openPlayground(session.browser.context, session.server.url);
      await page.check(`input[name="mode"][value="${c.mode}"]`);
      await setSource(page, c.source);
      const shown = await colours(page);
      const byKind = {};
      for (const [text, kind] of Object.entries(c.kinds)) {
        assert.ok(shown[text], `"${text}" is not a piece of its own: ${JSON.stringify(shown)}`);
        byKind[kind] ??= shown[text];
        assert.equal(shown[text], byKind[kind], `"${text}" differs from other ${kind}s`);
      }
      const distinct = new Set(Object.values(byKind));
      assert.equal(distinct.size, Object.keys(byKind).length, JSON.stringify(byKind));
      await page.close();
    });
  }
});

describe('editing', () => {
  test('undo takes back an edit and redo makes it again; a CR stays in the text', async () => {
    const {page} = await openPlayground(session.browser.context, session.server.url);
    await setSource(page, '20\r50');
    assert.equal((await editorState(page)).text, '20\r50');
    await page.keyboard.type('F0');
    assert.equal((await editorState(page)).text, '20\r50F0');
    await page.keyboard.press('ControlOrMeta+Z');
    assert.notEqual((await editorState(page)).text, '20\r50F0');
    await page.keyboard.press('ControlOrMeta+Shift+Z');
    assert.equal((await editorState(page)).text, '20\r50F0');
    await page.close();
  });

  test('search finds the text asked for', async () => {
    const {page} = await openPlayground(session.browser.context, session.server.url);
    await setSource(page, '2050\n/find me/\nF0');
    await page.keyboard.press('ControlOrMeta+F');
    await page.waitForSelector('#source .cm-search input[name="search"]');
    await page.keyboard.type('find');
    await page.keyboard.press('Enter');
    const caret = (await editorState(page)).caret;
    assert.equal(caret, '2050\n/find'.length);
    await page.close();
  });
});

// The functions the debugger and the page call, on an editor of its own.
describe('marks and the gutter', () => {
  async function editorOnPage(context, url, text) {
    const {page, problems} = await openPlayground(context, url);
    await page.evaluate(async (t) => {
      const editor = await import('./editor.js');
      const box = document.createElement('div');
      box.id = 'test-editor';
      box.style.height = '20rem';
      document.body.prepend(box);
      const e = editor.createEditor(box);
      editor.setEditorText(e, t);
      window.testEditor = {e, editor, clicks: []};
      editor.onGutterClick(e, (line) => window.testEditor.clicks.push(line));
    }, text);
    return {page, problems};
  }

  test('breakpoint lines show a marker and follow what is set', async () => {
    const {page, problems} = await editorOnPage(session.browser.context, session.server.url,
                                                'a\nb\nc\nd');
    const markedLines = () => page.$$eval('#test-editor .cm-marks .breakpoint', (els) =>
      els.map((el) => {
        const top = el.getBoundingClientRect().top;
        const numbers = [...document.querySelectorAll('#test-editor .cm-lineNumbers .cm-gutterElement')];
        return Number(numbers.find((n) => Math.abs(n.getBoundingClientRect().top - top) < 2).textContent);
      }));
    await page.evaluate(() => testEditor.editor.setBreakpointLines(testEditor.e, new Set([2, 4])));
    assert.deepEqual(await markedLines(), [2, 4]);
    await page.evaluate(() => testEditor.editor.setBreakpointLines(testEditor.e, new Set([3])));
    assert.deepEqual(await markedLines(), [3]);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('a click on a line number and F9 on a line report that line', async () => {
    const {page} = await editorOnPage(session.browser.context, session.server.url, 'a\nb\nc');
    await page.click('#test-editor .cm-lineNumbers .cm-gutterElement:text-is("3")');
    await page.click('#test-editor .cm-line:nth-child(2)');
    await page.keyboard.press('F9');
    assert.deepEqual(await page.evaluate(() => testEditor.clicks), [3, 2]);
    await page.close();
  });

  test('the part being executed and the executed line are marked, and moved', async () => {
    const {page} = await editorOnPage(session.browser.context, session.server.url,
                                      '2050\n/x/ F0\n');
    const marked = () => page.evaluate(() => ({
      part: Array.from(document.querySelectorAll('#test-editor .cm-executing'), (e) => e.textContent),
      lines: Array.from(document.querySelectorAll('#test-editor .cm-executing-line'),
                        (e) => e.textContent),
    }));
    await page.evaluate(() => testEditor.editor.markExecuting(testEditor.e, {from: 2, to: 3}));
    assert.deepEqual((await marked()).part, ['5']);
    await page.evaluate(() => testEditor.editor.markExecuting(testEditor.e, {from: 9, to: 10}));
    assert.deepEqual((await marked()).part, ['F']);
    await page.evaluate(() => testEditor.editor.markExecuting(testEditor.e, null));
    assert.deepEqual((await marked()).part, []);
    await page.evaluate(() => testEditor.editor.markExecutingLine(testEditor.e, 2));
    assert.deepEqual((await marked()).lines, ['/x/ F0']);
    await page.evaluate(() => testEditor.editor.markExecutingLine(testEditor.e, null));
    assert.deepEqual((await marked()).lines, []);
    await page.close();
  });

  test('a long program scrolls to the part being executed', async () => {
    const lines = Array.from({length: 400}, (_, i) => `/line ${i + 1}/ 20`).join('\n');
    const {page} = await editorOnPage(session.browser.context, session.server.url, lines);
    const from = lines.indexOf('/line 390/');
    await page.evaluate((f) => testEditor.editor.markExecuting(testEditor.e, {from: f, to: f + 2}),
                        from);
    const box = await page.$eval('#test-editor .cm-executing', (e) => {
      const r = e.getBoundingClientRect();
      const v = document.querySelector('#test-editor .cm-scroller').getBoundingClientRect();
      return {inside: r.top >= v.top && r.bottom <= v.bottom};
    });
    assert.ok(box.inside);
    await page.close();
  });

  test('an edit clears the error marks', async () => {
    const {page} = await openPlayground(session.browser.context, session.server.url);
    const shown = await runOnPage(page, {source: '+ +\n  + x', mode: 'asm'});
    assert.deepEqual(shown.errorLines, [2]);
    await page.click('#source .cm-content');
    await page.keyboard.type(' ');
    assert.equal(await page.$$eval('#source .error-line, #source .cm-error-line',
                                   (els) => els.length), 0);
    await page.close();
  });
});
