// The debugger as a person uses it: its buttons and keys, and what its views
// show after each stop. The expected states come from the native tracer.
import {readFileSync} from 'node:fs';
import {join} from 'node:path';

import {examplesDir, nativeTools, runOnFile} from './harness.mjs';

// The tracer's rows as objects, indexed by step number (rows[0] unused).
export async function nativeTrace(source, input, maxSteps) {
  const native = await runOnFile(
    nativeTools.tracer, 'program.hex', source,
    (p, dir) => ['--max-steps', String(maxSteps), '--output', join(dir, 'trace'), p],
    input, ['trace']);
  const rows = [null];
  for (const line of native.files.trace.toString('utf8').split('\n').slice(1)) {
    const f = line.trim().split(/\s+/);
    if (f.length < 11) continue;
    rows.push({step: Number(f[0]), pos: Number(f[1]), dp: Number(f[5]), cell: Number(f[6]),
               dir: Number(f[7]), skip: Number(f[8]), halt: Number(f[9]), stack: Number(f[10])});
  }
  return rows;
}

export function example(name) {
  const read = (ext) => {
    try {
      return readFileSync(join(examplesDir, `${name}.${ext}`), 'utf8');
    } catch {
      return '';
    }
  };
  return {source: read('hex'), input: read('in')};
}

// Waits until the debugger takes commands again.
export async function waitForDebugger(page) {
  await page.waitForFunction(() => !document.getElementById('debug-step').disabled &&
                                   document.body.dataset.state !== 'running');
}

export async function command(page, id) {
  await page.click(`#${id}`);
  await waitForDebugger(page);
}

export async function press(page, key) {
  await page.keyboard.press(key);
  await waitForDebugger(page);
}

// What the debugger shows of the machine.
export async function shownMachine(page) {
  return page.evaluate(() => {
    const state = document.getElementById('debug-state').dataset;
    const pointer = document.querySelector('#tape .pointer');
    return {
      state: document.body.dataset.state,
      steps: Number(document.getElementById('steps').textContent),
      position: Number(state.position),
      dir: Number(state.direction),
      skip: Number(state.skipDepth),
      halt: Number(state.haltCount),
      stack: Number(document.getElementById('loop-stack').dataset.depth),
      dp: pointer ? Number(pointer.dataset.address) : null,
      cell: pointer ? Number(pointer.querySelector('.value').textContent) : null,
      pointers: document.querySelectorAll('#tape .pointer').length,
      changed: Array.from(document.querySelectorAll('#tape .changed'),
                          (c) => Number(c.dataset.address)),
      cells: Object.fromEntries(Array.from(document.querySelectorAll('#tape .cell'),
                                           (c) => [c.dataset.address,
                                                   Number(c.querySelector('.value').textContent)])),
    };
  });
}

// The machine after `row`'s step, and the position of the step after it (-1
// once halted), as the debugger names them.
export function expectedMachine(rows, step) {
  const row = rows[step];
  return {steps: step, position: rows[step + 1]?.pos ?? -1, dir: row.dir, skip: row.skip,
          halt: row.halt, stack: row.stack, dp: row.dp, cell: row.cell};
}

export function machineFields(shown) {
  const {steps, position, dir, skip, halt, stack, dp, cell} = shown;
  return {steps, position, dir, skip, halt, stack, dp, cell};
}

// The step that a run from `after` steps stops before: the first one at one
// of `positions`, not counting the run's own first step.
export function nextStepAt(rows, positions, after) {
  for (let step = after + 2; step < rows.length; ++step) {
    if (positions.includes(rows[step].pos)) return step;
  }
  return null;
}

// The line the editor marks as the next one to execute, in assembler mode.
export async function executingLine(page) {
  return page.evaluate(async () => {
    const {EditorView} = await import('./codemirror.js');
    const view = EditorView.findFromDOM(document.querySelector('#source .cm-editor'));
    const line = document.querySelector('#source .cm-executing-line');
    return line ? view.state.doc.lineAt(view.posAtDOM(line)).number : null;
  });
}

// The program hexdelta-asm writes for `source`, and the line of each
// position from its source map.
export async function nativeSourceMap(source) {
  const asm = await runOnFile(nativeTools.assembler, 'program.hda', source,
                              (p, dir) => [p, '-o', join(dir, 'program.hex'),
                                           '-m', join(dir, 'program.map')],
                              '', ['program.hex', 'program.map']);
  const spans = asm.files['program.map'].toString('utf8').split('\n').slice(2)
                  .filter(Boolean).map((line) => line.split(' ').map(Number));
  return {
    program: asm.files['program.hex'].toString('utf8'),
    lineOf: (position) => spans.find(([first, last]) => first <= position && position <= last)?.[2],
    firstOfLine: (line) => spans.find((span) => span[2] === line)?.[0],
  };
}

// The editor's mark on the digit to execute next: its text and offset.
export async function executingMark(page) {
  return page.evaluate(async () => {
    const {EditorView} = await import('./codemirror.js');
    const view = EditorView.findFromDOM(document.querySelector('#source .cm-editor'));
    const mark = document.querySelector('#source .cm-executing');
    return mark ? `${mark.textContent}@${view.posAtDOM(mark)}` : null;
  });
}

export function lineNumber(page, line) {
  return page.locator('#source .cm-lineNumbers .cm-gutterElement', {hasText: new RegExp(`^${line}$`)});
}
