// Drives the playground page the way a person does: through its controls,
// reading back only what the page shows.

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
  await page.fill('#input', input);
  await page.fill('#max-steps', String(maxSteps));
}

export async function waitForEnd(page) {
  const selector = kFinishedStates.map((s) => `body[data-state="${s}"]`).join(', ');
  await page.waitForSelector(selector);
}

// What the page shows of the last run.
export async function shownResult(page) {
  return page.evaluate(() => {
    const hex = document.getElementById('output-hex').textContent.trim();
    return {
      state: document.body.dataset.state,
      status: document.getElementById('status').textContent,
      steps: Number(document.getElementById('steps').textContent),
      hex,
      errorText: Array.from(document.querySelectorAll('#output .stderr'),
                            (e) => e.textContent).join(''),
      text: document.getElementById('output').textContent,
      traceRows: Array.from(document.querySelectorAll('#trace tr'),
                            (row) => Array.from(row.cells, (c) => c.textContent).join(' ')),
      asmErrors: Array.from(document.querySelectorAll('#asm-errors li'), (li) => li.textContent),
      errorLines: Array.from(document.querySelectorAll('#source .cm-lineNumbers .error-line'),
                             (e) => Number(e.textContent)),
      assembled: document.getElementById('assembled').textContent,
      markers: Array.from(document.querySelectorAll('#output .ctl, #output .wide, #output .bad'),
                          (e) => ({kind: e.className, text: e.textContent, title: e.title})),
    };
  });
}

export function shownBytes(result) {
  return Buffer.from(result.hex.replace(/\s+/g, ''), 'hex');
}

export async function runOnPage(page, program) {
  await setProgram(page, program);
  await page.click('#run');
  await waitForEnd(page);
  return shownResult(page);
}
