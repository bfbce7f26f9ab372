// Runs programs away from the page's thread, so that a program that never
// halts leaves the page responsive; the page ends it by terminating this
// worker. Every run gets a fresh instance of the compiled library, so it
// starts from the interpreter's initial state, as a new process does.
'use strict';

importScripts('hexdelta_playground.js', 'debug_worker.js');

// A run that never switches to single steps.
const kNoSingleSteps = Number.MAX_SAFE_INTEGER;
const kProgressIntervalMs = 100;
const kMessageBytes = 1 << 20;

const compiledModule = fetch('hexdelta_playground.wasm')
  .then((response) => {
    if (!response.ok) throw new Error(`hexdelta_playground.wasm: HTTP ${response.status}`);
    return response.arrayBuffer();
  })
  .then((bytes) => WebAssembly.compile(bytes));

compiledModule.then(() => postMessage({type: 'ready'}),
                    (error) => postMessage({type: 'crash', message: String(error)}));

// A growable byte buffer for what a device receives one byte at a time.
// Past `keep` bytes in all it only counts them (`cut`): the page keeps no
// more, and handing over bytes it drops would only stall it. `onFull` is
// called at every kMessageBytes held, so that a flood reaches the page in
// pieces it takes in quickly.
function createByteSink(keep = Infinity, onFull = null) {
  return {bytes: new Uint8Array(4096), length: 0, kept: 0, keep, cut: 0, onFull};
}

function pushByte(sink, byte) {
  if (sink.kept === sink.keep) {
    ++sink.cut;
    return;
  }
  ++sink.kept;
  if (sink.length === sink.bytes.length) {
    const larger = new Uint8Array(sink.bytes.length * 2);
    larger.set(sink.bytes);
    sink.bytes = larger;
  }
  sink.bytes[sink.length++] = byte;
  if (sink.length === kMessageBytes && sink.onFull) sink.onFull();
}

function takeBytes(sink) {
  const taken = sink.bytes.slice(0, sink.length);
  sink.length = 0;
  return taken;
}

// The output since the last message: the bytes, and how many were cut.
function takeOutput(sink) {
  const cut = sink.cut;
  sink.cut = 0;
  return {output: takeBytes(sink), outputCut: cut};
}

async function createInstance(onProgress) {
  const module = await compiledModule;
  return createHexdelta({
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module));
      return {};
    },
    onProgress,
    print() {},
    printErr() {},
  });
}

// One run in a fresh instance. A console failure ends the instance through
// exit, which reaches us as an ExitStatus with the process status.
async function runInInstance(run, singleStepFrom, sinks, onProgress) {
  const instance = await createInstance(onProgress);
  const fs = instance.FS;
  fs.mkdir('/run');
  fs.writeFile('/run/source.hex', run.source);
  fs.writeFile('/run/input', run.input);
  fs.createDevice('/dev', 'program-output', null, (byte) => pushByte(sinks.output, byte));
  fs.createDevice('/dev', 'program-error', null, (byte) => pushByte(sinks.error, byte));
  fs.createDevice('/dev', 'program-trace', null, (byte) => pushByte(sinks.trace, byte));
  const stepsAddress = instance.ccall('hexdelta_completed_steps', 'number', [], []);
  let status = null;
  let exitStatus = null;
  const started = performance.now();
  try {
    const code = instance.ccall('hexdelta_run', 'number', ['number', 'number', 'number'],
                                [run.maxSteps, run.traceSteps, singleStepFrom]);
    status = instance.ccall('hexdelta_status_name', 'string', ['number'], [code]);
  } catch (e) {
    if (!(e && e.name === 'ExitStatus')) throw e;
    exitStatus = e.status;
  }
  const elapsedMs = performance.now() - started;
  return {status, exitStatus, elapsedMs, completedSteps: instance.HEAPF64[stepsAddress >> 3]};
}

function createSinks(keepOutput, onFullOutput = null) {
  return {output: createByteSink(keepOutput, onFullOutput), error: createByteSink(),
          trace: createByteSink()};
}

// Symbol text to a program file, or the assembler's errors.
async function assemble(text, everyLap) {
  const instance = await createInstance(() => {});
  const fs = instance.FS;
  fs.mkdir('/run');
  fs.writeFile('/run/source.asm', text);
  if (instance.ccall('hexdelta_assemble', 'number', ['number'], [everyLap ? 1 : 0])) {
    const spanCount = instance.ccall('hexdelta_assembled_span_count', 'number', [], []);
    const spans = instance.ccall('hexdelta_assembled_spans', 'number', [], []) >> 3;
    return {program: fs.readFile('/run/source.hex'),
            digits: instance.ccall('hexdelta_assembled_digits', 'number', [], []),
            spans: Array.from(instance.HEAPF64.subarray(spans, spans + 3 * spanCount))};
  }
  const lines = fs.readFile('/run/asm-errors', {encoding: 'utf8'}).split('\n').filter(Boolean);
  return {
    errors: lines.map((line) => {
      const [lineNumber, column, ...message] = line.split('\t');
      return {line: Number(lineNumber), column: Number(column), message: message.join('\t')};
    }),
  };
}

async function run(message) {
  if (message.assemble) {
    const assembled = await assemble(message.source, message.everyLap);
    if (assembled.errors) {
      postMessage({type: 'asm-errors', errors: assembled.errors});
      return;
    }
    message.source = assembled.program;
    postMessage({type: 'assembled', program: assembled.program, digits: assembled.digits});
  }
  const sinks = createSinks(message.keepOutputBytes, () => {
    const taken = takeOutput(sinks.output);
    postMessage({type: 'output', ...taken}, [taken.output.buffer]);
  });
  let lastPost = performance.now();
  const onProgress = (steps) => {
    const now = performance.now();
    if (now - lastPost < kProgressIntervalMs) return;
    lastPost = now;
    const taken = takeOutput(sinks.output);
    // Handed over, not copied: a flood of output is megabytes a message.
    postMessage({type: 'progress', steps, ...taken}, [taken.output.buffer]);
  };
  const result = await runInInstance(message, kNoSingleSteps, sinks, onProgress);
  let steps = result.completedSteps;
  if (result.exitStatus !== null) {
    // The count is only known up to the last whole chunk; the same run again,
    // one step at a time from there, finds the step that ended it.
    const again = await runInInstance(message, result.completedSteps, createSinks(0), () => {});
    steps = again.completedSteps + 1;
  }
  const taken = takeOutput(sinks.output);
  postMessage({
    type: 'done',
    status: result.status,
    exitStatus: result.exitStatus,
    steps,
    elapsedMs: result.elapsedMs,
    ...taken,
    error: new TextDecoder().decode(takeBytes(sinks.error)),
    trace: new TextDecoder().decode(takeBytes(sinks.trace)),
  }, [taken.output.buffer]);
}

onmessage = (event) => {
  const message = event.data;
  if (message.type.startsWith('debug-')) {
    onDebugMessage(message).catch((e) => postMessage({type: 'crash', message: String(e && e.stack || e)}));
  } else if (message.type === 'run') {
    debugSession = null;
    run(message).catch((e) => postMessage({type: 'crash', message: String(e && e.stack || e)}));
  }
};
