// The page: editor, input, run controls and result views. Programs run in
// worker.js; this file only moves text and bytes between the two.
import {createEditor, getEditorText, goToPlace, markErrorLines, onEditorChange, setEditorMode,
        setEditorText} from './editor.js';
import {appendErrorText, appendOutput, clearOutputView, createOutputView, finishOutput,
        kKeptBytes, outputBytes} from './output_view.js';
import {acceptDroppedFiles, chooseFileWith, saveBytes} from './files.js';
import {createInputBox, inputBytes, setInputText} from './input_box.js';
import {createProgramIo, hasProgramLink, openInputFile, openProgramFile, restoreFromLink,
        shareLink, sourceBytes} from './program_io.js';
import {showTrace} from './trace_view.js';
import {createDebugger, onAssemblerFailure, onDebugMessage, resetDebugger, updateDebugButtons}
  from './debugger.js';

const kMaxTraceSteps = 10000;

const ui = {
  examples: document.getElementById('examples'),
  examplePrograms: document.getElementById('example-programs'),
  exampleSources: document.getElementById('example-sources'),
  everyLap: document.getElementById('every-lap'),
  input: document.getElementById('input'),
  run: document.getElementById('run'),
  stop: document.getElementById('stop'),
  maxSteps: document.getElementById('max-steps'),
  traceSteps: document.getElementById('trace-steps'),
  status: document.getElementById('status'),
  steps: document.getElementById('steps'),
  asmErrors: document.getElementById('asm-errors'),
  assembledDetails: document.getElementById('assembled-details'),
  assembled: document.getElementById('assembled'),
  assembledSize: document.getElementById('assembled-size'),
  trace: document.getElementById('trace'),
  traceNote: document.getElementById('trace-note'),
};
const editor = createEditor(document.getElementById('source'));
const outputView = createOutputView({text: document.getElementById('output'),
                                     hex: document.getElementById('output-hex'),
                                     count: document.getElementById('byte-count')});
const inputBox = createInputBox({text: ui.input,
                                 held: document.getElementById('input-held'),
                                 summary: document.getElementById('input-summary'),
                                 edit: document.getElementById('input-edit'),
                                 clear: document.getElementById('input-clear')});
const programIo = createProgramIo({
  editor,
  inputBox,
  mode: () => (assemblerMode() ? 'asm' : 'digits'),
  everyLap: () => ui.everyLap.checked,
  setMode(mode, everyLap) {
    document.querySelector(`input[name="mode"][value="${mode}"]`).checked = true;
    ui.everyLap.checked = everyLap;
    ui.examples.value = '';
    onModeChange();
  },
  notice(text) { document.getElementById('notice').textContent = text; },
});

const state = {worker: null, workerReady: false, running: false};
let debug = null;

function setStatus(text, kind = '') {
  ui.status.textContent = text;
  ui.status.className = kind;
  document.body.dataset.state = kind || 'idle';
}

function updateButtons() {
  ui.run.disabled = !state.workerReady || state.running;
  ui.stop.disabled = !state.running;
  if (debug) updateDebugButtons(debug);
}

function showSteps(steps) {
  ui.steps.textContent = String(steps);
}

function assemblerMode() {
  return document.querySelector('input[name="mode"]:checked').value === 'asm';
}

function onModeChange() {
  document.body.dataset.mode = assemblerMode() ? 'asm' : 'digits';
  setEditorMode(editor, assemblerMode() ? 'asm' : 'digits');
}

for (const radio of document.querySelectorAll('input[name="mode"]')) {
  radio.addEventListener('change', onModeChange);
}

// --- the worker ---

function startWorker() {
  state.worker = new Worker('worker.js');
  state.workerReady = false;
  state.worker.onmessage = (event) => onWorkerMessage(event.data);
  state.worker.onerror = (event) => {
    state.running = false;
    setStatus(`The interpreter failed to load: ${event.message}`, 'failed');
    updateButtons();
  };
}

function onWorkerMessage(message) {
  switch (message.type) {
    case 'ready':
      state.workerReady = true;
      // Time since navigation began: how long a visitor waits before Run works.
      if (!document.body.dataset.readyMs) {
        document.body.dataset.readyMs = performance.now().toFixed(1);
      }
      // After a Stop the page keeps saying how the last run ended.
      if (!state.running && document.body.dataset.state === 'loading') setStatus('Ready.', 'ready');
      break;
    case 'asm-errors':
      showAssemblerErrors(message.errors);
      onAssemblerFailure(debug);
      break;
    case 'assembled':
      showAssembled(message.program, message.digits);
      break;
    case 'output':
      appendOutput(outputView, message.output, message.outputCut);
      break;
    case 'progress':
      appendOutput(outputView, message.output, message.outputCut);
      showSteps(message.steps);
      break;
    case 'done':
      finishRun(message);
      break;
    case 'debug-opened':
    case 'debug-progress':
    case 'debug-stopped':
    case 'debug-ended':
      onDebugMessage(debug, message);
      break;
    case 'crash':
      state.running = false;
      finishOutput(outputView);
      setStatus(`The interpreter stopped unexpectedly: ${message.message}`, 'failed');
      break;
  }
  updateButtons();
}

// --- assembler results ---

function clearAssemblerResults() {
  ui.asmErrors.replaceChildren();
  markErrorLines(editor, []);
  ui.assembledDetails.hidden = true;
  ui.assembled.textContent = '';
}

function showAssemblerErrors(errors) {
  state.running = false;
  finishOutput(outputView);
  const items = errors.map((error) => {
    const item = document.createElement('li');
    const place = document.createElement('button');
    place.type = 'button';
    place.className = 'place';
    place.textContent = `${error.line}:${error.column}`;
    place.title = `line ${error.line}, column ${error.column}`;
    place.addEventListener('click', () => goToPlace(editor, error.line, error.column));
    item.dataset.line = String(error.line);
    item.dataset.column = String(error.column);
    item.append(place, `: ${error.message}`);
    return item;
  });
  ui.asmErrors.replaceChildren(...items);
  markErrorLines(editor, errors.map((error) => error.line));
  if (errors.length > 0) goToPlace(editor, errors[0].line, errors[0].column);
  setStatus(`The assembler found ${errors.length} error${errors.length === 1 ? '' : 's'}.`,
            'asm-failed');
}

function showAssembled(programBytes, digits) {
  const text = new TextDecoder().decode(programBytes);
  ui.assembled.textContent = text;
  ui.assembledSize.textContent = `${digits} digits`;
  ui.assembledDetails.hidden = false;
}

// --- run results ---

function describeEnd(result) {
  // Short runs are mostly start-up; their rate would say nothing.
  const speed = result.elapsedMs >= 20
    ? `, ${Math.round(result.steps / (result.elapsedMs / 1000)).toLocaleString('en')} steps/s` : '';
  const timing = ` (${result.elapsedMs.toFixed(1)} ms${speed})`;
  if (result.exitStatus !== null) {
    return [`The console ended the run with exit status ${result.exitStatus}.`, 'console-failed'];
  }
  switch (result.status) {
    case 'halted': return [`Halted after ${result.steps} steps${timing}.`, 'halted'];
    case 'out-of-memory':
      return ['The run ran out of memory (exit status 3, as the interpreter).', 'failed'];
    case 'step-limit': return [`Stopped at the step limit${timing}.`, 'capped'];
    default: return ['The source could not be loaded.', 'failed'];
  }
}

function finishRun(result) {
  state.running = false;
  appendOutput(outputView, result.output, result.outputCut);
  finishOutput(outputView);
  if (result.error) appendErrorText(outputView, result.error);
  showSteps(result.steps);
  const traced = showTrace(ui.trace, result.trace);
  ui.traceNote.textContent = traced > 0 ? `(the first ${traced} steps)` : '';
  const [text, kind] = describeEnd(result);
  setStatus(text, kind);
  // For the measurements in bench/, which read the figures off the page.
  document.body.dataset.lastRun = JSON.stringify({steps: result.steps, elapsedMs: result.elapsedMs});
}

// --- run and stop ---

function countField(input, limit) {
  const value = Number.parseInt(input.value, 10);
  return Number.isSafeInteger(value) && value > 0 ? Math.min(value, limit) : 0;
}

// What a run and a debugging session both start from.
function programRequest() {
  const source = getEditorText(editor);
  return {
    assemble: assemblerMode(),
    everyLap: ui.everyLap.checked,
    // Symbol text goes as text; a program goes as the bytes of a source file.
    source: assemblerMode() ? source : sourceBytes(programIo),
    input: inputBytes(inputBox),
  };
}

function clearResults() {
  clearOutputView(outputView);
  clearAssemblerResults();
  showTrace(ui.trace, '');
  ui.traceNote.textContent = '';
  showSteps(0);
}

// On a narrow screen the result is below the controls: brings it up.
function bringResultIntoView() {
  const line = ui.status.parentElement;
  const top = line.getBoundingClientRect().top;
  if (top < 0 || top > window.innerHeight / 2) line.scrollIntoView({block: 'start'});
}

function startRun() {
  if (!state.workerReady || state.running) return;
  resetDebugger(debug);
  state.running = true;
  clearResults();
  setStatus(assemblerMode() ? 'Assembling and running…' : 'Running…', 'running');
  updateButtons();
  bringResultIntoView();
  state.worker.postMessage({
    type: 'run',
    ...programRequest(),
    keepOutputBytes: kKeptBytes,
    maxSteps: countField(ui.maxSteps, Number.MAX_SAFE_INTEGER),
    traceSteps: countField(ui.traceSteps, kMaxTraceSteps),
  });
}

function stopRun() {
  if (!state.running) return;
  state.worker.terminate();
  state.running = false;
  finishOutput(outputView);
  setStatus(`Stopped; at least ${ui.steps.textContent} steps ran.`, 'stopped');
  startWorker();
  resetDebugger(debug);
  updateButtons();
}

ui.run.addEventListener('click', startRun);
document.getElementById('save-output').addEventListener('click', () => {
  saveBytes(outputBytes(outputView), 'output.bin');
});
ui.stop.addEventListener('click', stopRun);
document.addEventListener('keydown', (event) => {
  if (event.key === 'Enter' && (event.ctrlKey || event.metaKey)) startRun();
  if (event.key === 'Escape') stopRun();
});

// --- examples ---

async function fetchText(url) {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`${url}: HTTP ${response.status}`);
  return response.text();
}

// Menu values: NAME for examples/NAME.hex, NAME#asm for its assembler
// source NAME.hda ("#" never occurs in a listed name).
function exampleOption(example, kind) {
  const option = document.createElement('option');
  option.value = kind === 'asm' ? `${example.name}#asm` : example.name;
  option.textContent = kind === 'asm' ? `${example.name}.hda` : example.name;
  option.dataset.name = example.name;
  option.dataset.kind = kind;
  option.dataset.hasInput = String(example.hasInput);
  return option;
}

async function loadExampleList() {
  const list = JSON.parse(await fetchText('examples.json'));
  for (const example of list) {
    ui.examplePrograms.append(exampleOption(example, 'digits'));
    if (example.hasAssembly) ui.exampleSources.append(exampleOption(example, 'asm'));
  }
}

// `keepTyped`: leave the editor alone if something was typed meanwhile.
async function loadExample(option, keepTyped = false) {
  const {name, kind} = option.dataset;
  const [source, input] = await Promise.all([
    fetchText(`examples/${name}.${kind === 'asm' ? 'hda' : 'hex'}`),
    option.dataset.hasInput === 'true' ? fetchText(`examples/${name}.in`) : Promise.resolve(''),
  ]);
  if (keepTyped && getEditorText(editor) !== '') return;
  document.querySelector(`input[name="mode"][value="${kind}"]`).checked = true;
  ui.everyLap.checked = false;  // an assembler source says "circular" itself
  onModeChange();
  setEditorText(editor, source);
  setInputText(inputBox, input);
  document.body.dataset.example = option.value;
}

// Once edited, the source is no longer the example the menu names.
onEditorChange(editor, () => { ui.examples.value = ''; });

ui.examples.addEventListener('change', () => {
  const option = ui.examples.selectedOptions[0];
  if (option?.dataset.name) loadExample(option).catch((e) => setStatus(String(e), 'failed'));
});

debug = createDebugger({
  editor,
  post: (message) => state.worker.postMessage(message),
  request: programRequest,
  sourceText: () => getEditorText(editor),
  maxSteps: () => countField(ui.maxSteps, Number.MAX_SAFE_INTEGER),
  canStart: () => state.workerReady && !state.running,
  begin: clearResults,
  output: (bytes) => appendOutput(outputView, bytes),
  finish: (errorText) => {
    finishOutput(outputView);
    if (errorText) appendErrorText(outputView, errorText);
  },
  status: setStatus,
  steps: showSteps,
  busy: (running) => {
    state.running = running;
    updateButtons();
  },
});

onModeChange();
setStatus('Loading the interpreter…', 'loading');
startWorker();
updateButtons();
// --- files and links ---

function reportFailure(error) {
  setStatus(String(error), 'failed');
}

chooseFileWith(document.getElementById('open-program'), document.getElementById('program-chooser'),
               (file) => openProgramFile(programIo, file).catch(reportFailure));
chooseFileWith(document.getElementById('open-input'), document.getElementById('input-chooser'),
               (file) => openInputFile(programIo, file).catch(reportFailure));
// A file dropped on the input is the input; anywhere else, the program.
acceptDroppedFiles((file, target) => {
  const open = target.closest?.('#input-area') ? openInputFile : openProgramFile;
  open(programIo, file).catch(reportFailure);
});

document.getElementById('share').addEventListener('click', async () => {
  const field = document.getElementById('share-link');
  field.value = await shareLink(programIo);
  field.hidden = false;
  field.select();
  const copied = await navigator.clipboard?.writeText(field.value).then(() => true, () => false);
  document.getElementById('notice').textContent = copied
    ? `Link copied (${field.value.length} characters).`
    : `Copy the link from the box (${field.value.length} characters).`;
});

// A link pasted into the address bar of the open page.
window.addEventListener('hashchange', () => {
  if (hasProgramLink()) restoreFromLink(programIo).catch(reportFailure);
});

// A first visit starts with a program that runs: the link's, else the
// greeting when there is one.
async function showFirstExample() {
  const fromLink = hasProgramLink() && await restoreFromLink(programIo);
  await loadExampleList();
  if (fromLink) {
    document.body.dataset.examplesListed = 'true';
    return;
  }
  const first = ui.examples.querySelector('option[value="hello"]') ??
                ui.examplePrograms.querySelector('option');
  if (first && getEditorText(editor) === '') {
    first.selected = true;
    await loadExample(first, true);
  }
  document.body.dataset.examplesListed = 'true';
}

showFirstExample().catch((e) => setStatus(`The examples could not be listed: ${e}`, 'failed'));
