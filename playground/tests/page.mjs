// Drives the playground page the way a person does: through its controls,
// reading back only what the page shows or saves.
import {readFileSync} from 'node:fs';

const kFinishedStates = ['halted', 'console-failed', 'capped', 'failed', 'stopped', 'asm-failed'];

export async function openPlayground(context, url) {
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(String(error)));
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(message.text());
  });
  await page.goto(url);
  await page.waitForSelector('body[data-state="ready"][data-examples-listed]');
  return {page, problems};
}

// Replaces the editor's text the way a paste does, byte for byte.
export async function setSource(page, text) {
  await page.click('#source .cm-content');
  await page.keyboard.press('ControlOrMeta+A');
  await page.keyboard.press('Delete');
  if (text === '') return;
  await page.evaluate((pasted) => {
    const data = new DataTransfer();
    data.setData('text/plain', pasted);
    document.querySelector('#source .cm-content').dispatchEvent(
      new ClipboardEvent('paste', {clipboardData: data, bubbles: true, cancelable: true}));
  }, text);
}

// The editor's text and caret, as the editor holds them.
export async function editorState(page) {
  return page.evaluate(async () => {
    const {EditorView} = await import('./codemirror.js');
    const {state} = EditorView.findFromDOM(document.querySelector('#source .cm-editor'));
    return {text: state.doc.toString(), caret: state.selection.main.head};
  });
}

export async function setProgram(page, {source, input = '', maxSteps = '', traceSteps = 0,
                                        mode = 'digits'}) {
  await page.check(`input[name="mode"][value="${mode}"]`);
  await page.fill('#trace-steps', String(traceSteps));
  await setSource(page, source);
  // Input held as bytes goes back to typed lines.
  if (await page.isVisible('#input-clear')) await page.click('#input-clear');
  await page.fill('#input', input);
  await page.fill('#max-steps', String(maxSteps));
}

// The run has ended and its output is drawn.
export async function waitForEnd(page) {
  const selector = kFinishedStates.map((s) => `body[data-state="${s}"]`).join(', ');
  await page.waitForSelector(selector);
  await page.waitForSelector('#output[data-complete]', {state: 'attached'});
}

// The bytes the page saves with "Save output".
export async function savedOutput(page) {
  const [download] = await Promise.all([page.waitForEvent('download'),
                                        page.click('#save-output')]);
  return {name: download.suggestedFilename(), bytes: readFileSync(await download.path())};
}

// The text of the rows drawn in a view.
export function rowsText(box) {
  return Array.from(box.querySelectorAll('.rows-shown .row'), (row) => row.textContent).join('');
}

// What the page shows of the last run.
export async function shownResult(page) {
  const shown = await page.evaluate((rowsTextSource) => {
    const textOf = new Function(`return ${rowsTextSource}`)();
    return {
      state: document.body.dataset.state,
      status: document.getElementById('status').textContent,
      steps: Number(document.getElementById('steps').textContent),
      errorText: Array.from(document.querySelectorAll('#output .stderr'),
                            (e) => e.textContent).join(''),
      text: textOf(document.getElementById('output')),
      traceRows: Array.from(document.querySelectorAll('#trace tr'),
                            (row) => Array.from(row.cells, (c) => c.textContent).join(' ')),
      asmErrors: Array.from(document.querySelectorAll('#asm-errors li'), (li) => li.textContent),
      errorLines: Array.from(document.querySelectorAll('#source .cm-lineNumbers .error-line'),
                             (e) => Number(e.textContent)),
      assembled: document.getElementById('assembled').textContent,
      markers: Array.from(document.querySelectorAll('#output .ctl, #output .wide, #output .bad'),
                          (e) => ({kind: e.className, text: e.textContent, title: e.title})),
    };
  }, rowsText.toString());
  return {...shown, bytes: (await savedOutput(page)).bytes};
}

export function shownBytes(result) {
  return result.bytes;
}

export async function runOnPage(page, program) {
  await setProgram(page, program);
  await page.click('#run');
  await waitForEnd(page);
  return shownResult(page);
}
