// The debugger's half of the worker: one session lives in one module
// instance from its first command until the page ends it, so the machine
// keeps its state between messages. Loaded by worker.js, whose instance and
// byte-sink helpers it shares.
'use strict';

// A run gives way to messages (Pause) this often.
const kDebugSliceMs = 40;
// Tape cells a snapshot carries, the pointer in the middle.
const kSnapshotCells = 33;

let debugSession = null;

function debugCall(name, args = []) {
  const instance = debugSession.instance;
  const status = instance.ccall(name, 'number', args.map(() => 'number'), args);
  return instance.ccall('hexdelta_status_name', 'string', ['number'], [status]);
}

function debugSnapshot() {
  const text = debugSession.instance.ccall('hexdelta_debug_snapshot', 'string', ['number'],
                                           [kSnapshotCells]);
  return JSON.parse(text);
}

function setBreakpoints(positions) {
  const key = positions.join(',');
  if (key === debugSession.breakpointKey) return;
  debugSession.breakpointKey = key;
  const instance = debugSession.instance;
  instance.ccall('hexdelta_debug_clear_breakpoints', null, [], []);
  for (const position of positions) {
    instance.ccall('hexdelta_debug_add_breakpoint', null, ['number'], [position]);
  }
}

async function openDebugSession(message) {
  debugSession = null;
  let source = message.source;
  let assembled = null;
  if (message.assemble) {
    assembled = await assemble(message.source, message.everyLap);
    if (assembled.errors) {
      postMessage({type: 'asm-errors', errors: assembled.errors});
      return;
    }
    source = assembled.program;
    postMessage({type: 'assembled', program: assembled.program, digits: assembled.digits});
  }
  const sinks = createSinks();
  const instance = await createInstance(() => {});
  const fs = instance.FS;
  fs.mkdir('/run');
  fs.writeFile('/run/source.hex', source);
  fs.writeFile('/run/input', message.input);
  fs.createDevice('/dev', 'program-output', null, (byte) => pushByte(sinks.output, byte));
  fs.createDevice('/dev', 'program-error', null, (byte) => pushByte(sinks.error, byte));
  debugSession = {instance, sinks, source, input: message.input, breakpointKey: null,
                  pauseRequested: false};
  const status = debugCall('hexdelta_debug_open');
  const count = instance.ccall('hexdelta_debug_digit_count', 'number', [], []);
  const address = instance.ccall('hexdelta_debug_digit_offsets', 'number', [], []);
  const digitOffsets = Array.from(instance.HEAPU32.subarray(address >> 2, (address >> 2) + count));
  postMessage({type: 'debug-opened', status, digitOffsets, spans: assembled?.spans ?? null,
               snapshot: debugSnapshot()});
  if (status !== 'stepped' && status !== 'halted') endDebugSession({status});
}

// The session is over: the console ended the instance, or the machine ran out
// of memory. A run's count is known up to its last chunk; a fresh run of the
// same program one step at a time from there finds the step that ended it.
async function endDebugSession({status = null, exitStatus = null, inRun = false}) {
  const session = debugSession;
  debugSession = null;
  const completed = session.instance.HEAPF64[
    session.instance.ccall('hexdelta_debug_completed_steps', 'number', [], []) >> 3];
  let steps = completed;
  if (exitStatus !== null) {
    steps = completed + 1;
    if (inRun) {
      const again = await runInInstance({source: session.source, input: session.input,
                                         maxSteps: 0, traceSteps: 0},
                                        completed, createSinks(), () => {});
      steps = again.completedSteps + 1;
    }
  }
  postMessage({
    type: 'debug-ended',
    status,
    exitStatus,
    steps,
    output: takeBytes(session.sinks.output),
    error: new TextDecoder().decode(takeBytes(session.sinks.error)),
  });
}

function postStopped(status, started, extra = {}) {
  postMessage({
    type: 'debug-stopped',
    status,
    snapshot: debugSnapshot(),
    elapsedMs: performance.now() - started,
    output: takeBytes(debugSession.sinks.output),
    ...extra,
  });
  if (status === 'out-of-memory') endDebugSession({status});
}

function yieldToMessages() {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

async function debugStep(message) {
  const started = performance.now();
  setBreakpoints(message.breakpoints);
  debugSession.instance.ccall('hexdelta_debug_begin', null, ['number'], [message.count]);
  postStopped(debugCall('hexdelta_debug_step', [message.count]), started);
}

// Step back (count steps) and Reverse continue, which the core answers in
// one call: it replays from its checkpoints.
function debugBack(message) {
  const started = performance.now();
  setBreakpoints(message.breakpoints);
  const back = message.type === 'debug-back';
  debugSession.instance.ccall('hexdelta_debug_begin', null, ['number'],
                              [back ? message.count : 0]);
  postStopped(back ? debugCall('hexdelta_debug_back', [message.count])
                   : debugCall('hexdelta_debug_reverse_continue'), started);
}

async function debugRun(message) {
  const started = performance.now();
  setBreakpoints(message.breakpoints);
  const session = debugSession;
  session.pauseRequested = false;
  session.instance.ccall('hexdelta_debug_begin', null, ['number'], [0]);
  for (;;) {
    const status = debugCall('hexdelta_debug_run', [message.maxSteps, kDebugSliceMs]);
    if (status !== 'running') {
      postStopped(status, started);
      return;
    }
    postMessage({type: 'debug-progress', steps: debugSnapshot().steps,
                 output: takeBytes(session.sinks.output)});
    await yieldToMessages();
    if (session !== debugSession) return;
    if (session.pauseRequested) {
      postStopped(status, started, {paused: true});
      return;
    }
  }
}

// A console failure ends the instance through exit, which reaches us as an
// ExitStatus with the process status.
async function onDebugMessage(message) {
  if (message.type === 'debug-pause') {
    if (debugSession) debugSession.pauseRequested = true;
    return;
  }
  if (message.type === 'debug-end') {
    debugSession = null;
    return;
  }
  if (message.type === 'debug-open') {
    await openDebugSession(message);
    return;
  }
  if (!debugSession) return;
  const inRun = message.type === 'debug-run';
  try {
    if (inRun) await debugRun(message);
    else if (message.type === 'debug-back' || message.type === 'debug-reverse-continue') {
      debugBack(message);
    } else await debugStep(message);
  } catch (e) {
    if (!(e && e.name === 'ExitStatus')) throw e;
    await endDebugSession({exitStatus: e.status, inRun});
  }
}
