// The debugger's controls: Step, Step 100, Run to breakpoint, Continue,
// Pause, Step back and Reverse continue, the breakpoints, and the machine's
// state at each stop. The session
// itself lives in the worker (debug_worker.js); this file sends commands and
// shows what comes back.
import {markExecuting, markExecutingLine, onGutterClick, setBreakpointLines} from './editor.js';
import {clearTape, showTape} from './tape_view.js';

const kManySteps = 100;

// One table for the buttons, their keys and the help list beside them.
const kCommands = [
  {id: 'debug-step', key: 'F10', shift: false, run: (d) => step(d, 1)},
  {id: 'debug-step-many', key: 'F10', shift: true, run: (d) => step(d, kManySteps)},
  {id: 'debug-run', key: 'F5', shift: false, run: (d) => runToBreakpoint(d)},
  {id: 'debug-continue', key: 'F8', shift: false, run: (d) => continueRun(d)},
  {id: 'debug-pause', key: 'F6', shift: false, run: (d) => pause(d)},
  {id: 'debug-step-back', key: 'F7', shift: false, run: (d) => goBack(d, 'debug-back')},
  {id: 'debug-reverse-continue', key: 'F8', shift: true,
   run: (d) => goBack(d, 'debug-reverse-continue')},
];

// `page` gives what the debugger needs of the rest of the page:
//   editor, post(message), request() (the source, input and mode as a run
//   sends them), sourceText(), maxSteps(), canStart(), begin() (clears the
//   results), output(bytes), finish(errorText), status(text, kind),
//   steps(count), busy(running).
export function createDebugger(page) {
  const d = {
    page,
    session: null,   // {key, request, digitOffsets, places}
    pending: null,   // a command waiting for the session to open
    running: false,
    lines: new Set(),
    ui: {
      positions: document.getElementById('breakpoint-positions'),
      state: document.getElementById('debug-state'),
      tape: document.getElementById('tape'),
      loops: document.getElementById('loop-stack'),
    },
  };
  for (const command of kCommands) {
    document.getElementById(command.id).addEventListener('click', () => command.run(d));
  }
  document.addEventListener('keydown', (event) => {
    const command = kCommands.find((c) => c.key === event.key && c.shift === event.shiftKey);
    if (!command || event.ctrlKey || event.metaKey || event.altKey) return;
    event.preventDefault();
    command.run(d);
  });
  onGutterClick(page.editor, (line) => {
    if (!d.lines.delete(line)) d.lines.add(line);
    setBreakpointLines(page.editor, d.lines);
  });
  updateDebugButtons(d);
  return d;
}

export function updateDebugButtons(d) {
  const idle = d.page.canStart() && !d.running;
  for (const command of kCommands) {
    document.getElementById(command.id).disabled =
      command.id === 'debug-pause' ? !d.running : !idle;
  }
}

// The page ended the session: a run took over the worker, or Stop replaced it.
export function resetDebugger(d) {
  d.session = null;
  d.pending = null;
  d.running = false;
  markExecuting(d.page.editor, null);
  markExecutingLine(d.page.editor, null);
  d.ui.state.textContent = '';
  d.ui.loops.textContent = '';
  clearTape(d.ui.tape);
  updateDebugButtons(d);
}

function requestKey(request) {
  const source = typeof request.source === 'string' ? request.source
    : Array.from(request.source).join(',');
  return JSON.stringify([source, Array.from(request.input).join(','), request.assemble,
                         request.everyLap]);
}

// Runs `command` in the session for what the page holds now, opening a new
// one when there is none, it has ended, or the source or input changed.
function withSession(d, command, fresh = false) {
  if (!d.page.canStart() || d.running) return;
  const request = d.page.request();
  const key = requestKey(request);
  if (!fresh && d.session && !d.session.ended && d.session.key === key) {
    command();
    return;
  }
  d.session = {key, request, digitOffsets: [], places: null, ended: false};
  d.pending = command;
  d.page.begin();
  setRunning(d, true);
  d.page.status('Starting the debugger…', 'running');
  d.page.post({type: 'debug-open', ...request});
}

function setRunning(d, running) {
  d.running = running;
  d.page.busy(running);
  updateDebugButtons(d);
}

function breakpointPositions(d) {
  const positions = new Set();
  for (const part of d.ui.positions.value.split(/[\s,]+/)) {
    const value = Number(part);
    if (part !== '' && Number.isSafeInteger(value) && value >= 0) positions.add(value);
  }
  const places = d.session?.places;
  if (places) {
    for (const line of d.lines) {
      const first = places.firstPositionOfLine.get(line);
      if (first !== undefined) positions.add(first);
    }
  }
  return [...positions].sort((a, b) => a - b);
}

function step(d, count) {
  withSession(d, () => {
    setRunning(d, true);
    d.page.post({type: 'debug-step', count, breakpoints: breakpointPositions(d)});
  });
}

function startRunning(d) {
  setRunning(d, true);
  d.page.status('Running to a breakpoint…', 'running');
  d.page.post({type: 'debug-run', maxSteps: d.page.maxSteps(),
               breakpoints: breakpointPositions(d)});
}

function runToBreakpoint(d) {
  withSession(d, () => startRunning(d), true);
}

function continueRun(d) {
  withSession(d, () => startRunning(d));
}

// The worker's session goes back by replaying from its checkpoints; the
// output written since stays as it is.
function goBack(d, type) {
  withSession(d, () => {
    setRunning(d, true);
    d.page.post({type, count: 1, breakpoints: breakpointPositions(d)});
  });
}

function pause(d) {
  if (d.running) d.page.post({type: 'debug-pause'});
}

// Where each digit stands in the editor: its character range, and the first
// digit of each line, which a line's breakpoint stands for.
function sourcePlaces(text, digitOffsets) {
  const bytes = new TextEncoder().encode(text);
  const charOfByte = new Uint32Array(bytes.length + 1);
  const lineOfByte = new Uint32Array(bytes.length + 1);
  let byte = 0;
  let line = 1;
  for (let i = 0; i < text.length;) {
    const codePoint = text.codePointAt(i);
    const width = codePoint < 0x80 ? 1 : codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
    for (let k = 0; k < width; ++k) {
      charOfByte[byte + k] = i;
      lineOfByte[byte + k] = line;
    }
    byte += width;
    if (codePoint === 0x0a) ++line;
    i += codePoint > 0xffff ? 2 : 1;
  }
  const firstPositionOfLine = new Map();
  digitOffsets.forEach((offset, position) => {
    const digitLine = lineOfByte[offset];
    if (!firstPositionOfLine.has(digitLine)) firstPositionOfLine.set(digitLine, position);
  });
  return {charOfByte, firstPositionOfLine};
}

// In assembler mode a digit stands for its source line, through the
// assembler's source map: [first, last, line] triples in position order.
function assemblerPlaces(flatSpans) {
  const spans = [];
  for (let i = 0; i + 2 < flatSpans.length; i += 3) spans.push(flatSpans.slice(i, i + 3));
  const firstPositionOfLine = new Map();
  for (const [first, , line] of spans) {
    if (!firstPositionOfLine.has(line)) firstPositionOfLine.set(line, first);
  }
  const lineOfPosition = (position) => {
    let low = 0;
    let high = spans.length - 1;
    while (low <= high) {
      const middle = (low + high) >> 1;
      const [first, last, line] = spans[middle];
      if (position < first) high = middle - 1;
      else if (position > last) low = middle + 1;
      else return line;
    }
    return null;
  };
  return {lineOfPosition, firstPositionOfLine};
}

function markNext(d, position) {
  const places = d.session.places;
  if (places.lineOfPosition) {
    markExecutingLine(d.page.editor, position >= 0 ? places.lineOfPosition(position) : null);
    return '';
  }
  if (position < 0) {
    markExecuting(d.page.editor, null);
    return '';
  }
  const from = places.charOfByte[d.session.digitOffsets[position]];
  markExecuting(d.page.editor, {from, to: from + 1});
  return ` (${d.page.sourceText()[from]})`;
}

function showState(d, snapshot) {
  const digit = markNext(d, snapshot.position);
  const parts = [snapshot.position >= 0 ? `next: position ${snapshot.position}${digit}` : 'halted'];
  parts.push(`pointer ${snapshot.dataPointer}`,
             `direction ${snapshot.direction ? 'forward' : 'backward'}`,
             `skip depth ${snapshot.skipDepth}`, `halt count ${snapshot.haltCount}`);
  d.ui.state.textContent = parts.join(' · ');
  d.ui.state.dataset.position = String(snapshot.position);
  d.ui.state.dataset.direction = String(snapshot.direction);
  d.ui.state.dataset.skipDepth = String(snapshot.skipDepth);
  d.ui.state.dataset.haltCount = String(snapshot.haltCount);
  d.ui.loops.textContent = snapshot.loopDepth === 0 ? 'empty'
    : `depth ${snapshot.loopDepth}, innermost first: ${snapshot.loops.join(', ')}` +
      (snapshot.loopDepth > snapshot.loops.length ? ', …' : '');
  d.ui.loops.dataset.depth = String(snapshot.loopDepth);
  showTape(d.ui.tape, snapshot);
  d.page.steps(snapshot.steps);
}

function describeStop(message) {
  const s = message.snapshot;
  if (message.paused) return [`Paused after ${s.steps} steps.`, 'paused'];
  switch (message.status) {
    case 'breakpoint': return [`At the breakpoint at position ${s.position} after ${s.steps} steps.`,
                               'breakpoint'];
    case 'halted': return [`Halted after ${s.steps} steps.`, 'halted'];
    case 'start-of-run': return ['At the start of the run.', 'stepped'];
    case 'step-limit': return [`Stopped at the step limit after ${s.steps} steps.`, 'capped'];
    case 'out-of-memory': return ['The run ran out of memory (exit status 3, as the interpreter).',
                                  'failed'];
    default: return [`Paused after ${s.steps} steps.`, 'stepped'];
  }
}

function finishSession(d) {
  d.session.ended = true;
  d.pending = null;
  setRunning(d, false);
}

// Messages of the worker's debug-* kinds.
export function onDebugMessage(d, message) {
  if (!d.session) return;
  switch (message.type) {
    case 'debug-opened':
      d.session.digitOffsets = message.digitOffsets;
      d.session.places = d.session.request.assemble
        ? assemblerPlaces(message.spans)
        : sourcePlaces(d.page.sourceText(), message.digitOffsets);
      showState(d, message.snapshot);
      if (message.status === 'stepped' || message.status === 'halted') {
        const command = d.pending;
        d.pending = null;
        command?.();
      }
      break;
    case 'debug-progress':
      d.page.output(message.output);
      d.page.steps(message.steps);
      break;
    case 'debug-stopped': {
      // For the measurements in bench/, which read the figures off the page.
      document.body.dataset.lastDebugStop =
        JSON.stringify({steps: message.snapshot.steps, elapsedMs: message.elapsedMs});
      d.page.output(message.output);
      showState(d, message.snapshot);
      const [text, kind] = describeStop(message);
      d.page.status(text, kind);
      setRunning(d, false);
      break;
    }
    case 'debug-ended':
      d.page.output(message.output);
      d.page.finish(message.error);
      d.page.steps(message.steps);
      if (message.exitStatus !== null) {
        d.page.status(`The console ended the run with exit status ${message.exitStatus}.`,
                      'console-failed');
      } else if (message.status === 'source-unreadable') {
        d.page.status('The source could not be loaded.', 'failed');
      }
      finishSession(d);
      break;
  }
}

// An assembler error ends the attempt to open a session.
export function onAssemblerFailure(d) {
  if (d.session && d.running) finishSession(d);
}
