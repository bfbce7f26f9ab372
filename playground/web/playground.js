// The page: editor, input, run controls and result views. Programs run in
// worker.js; this file only moves text and bytes between the two.
import {appendErrorText, appendOutput, clearOutputView, createOutputView, finishOutput}
  from './output_view.js';

const pageStarted = performance.now();

const ui = {
  examples: document.getElementById('examples'),
  source: document.getElementById('source'),
  gutter: document.getElementById('gutter'),
  input: document.getElementById('input'),
  run: document.getElementById('run'),
  stop: document.getElementById('stop'),
  maxSteps: document.getElementById('max-steps'),
  status: document.getElementById('status'),
  steps: document.getElementById('steps'),
};
const outputView = createOutputView(document.getElementById('output'),
                                    document.getElementById('output-hex'),
                                    document.getElementById('byte-count'));

const state = {worker: null, workerReady: false, running: false};

function setStatus(text, kind = '') {
  ui.status.textContent = text;
  ui.status.className = kind;
  document.body.dataset.state = kind || 'idle';
}

function updateButtons() {
  ui.run.disabled = !state.workerReady || state.running;
  ui.stop.disabled = !state.running;
}

function showSteps(steps) {
  ui.steps.value = String(steps);
  ui.steps.textContent = String(steps);
}

// --- the editor's line numbers ---

function updateGutter() {
  const lines = ui.source.value.split('\n').length;
  const numbers = [];
  for (let i = 1; i <= lines; ++i) numbers.push(String(i));
  ui.gutter.textContent = numbers.join('\n');
  ui.gutter.scrollTop = ui.source.scrollTop;
}

ui.source.addEventListener('input', updateGutter);
ui.source.addEventListener('scroll', () => { ui.gutter.scrollTop = ui.source.scrollTop; });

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
      if (!document.body.dataset.readyMs) {
        document.body.dataset.readyMs = (performance.now() - pageStarted).toFixed(1);
      }
      if (!state.running) setStatus('Ready.', 'ready');
      break;
    case 'progress':
      appendOutput(outputView, message.output);
      showSteps(message.steps);
      break;
    case 'done':
      finishRun(message);
      break;
    case 'crash':
      state.running = false;
      setStatus(`The interpreter stopped unexpectedly: ${message.message}`, 'failed');
      break;
  }
  updateButtons();
}

function describeEnd(result) {
  const speed = result.elapsedMs > 0
    ? `, ${Math.round(result.steps / (result.elapsedMs / 1000)).toLocaleString('en')} steps/s` : '';
  const timing = ` (${result.elapsedMs.toFixed(1)} ms${speed})`;
  if (result.exitStatus !== null) {
    return [`The console ended the run with exit status ${result.exitStatus}.`, 'console-failed'];
  }
  if (result.halted) return [`Halted after ${result.steps} steps${timing}.`, 'halted'];
  if (result.outOfMemory) return ['The run ran out of memory (exit status 3, as the interpreter).', 'failed'];
  if (result.status === 1) return [`Stopped at the step limit${timing}.`, 'capped'];
  return ['The source could not be loaded.', 'failed'];
}

function finishRun(result) {
  state.running = false;
  appendOutput(outputView, result.output);
  finishOutput(outputView);
  if (result.error) appendErrorText(outputView, result.error);
  showSteps(result.steps);
  const [text, kind] = describeEnd(result);
  setStatus(text, kind);
  // For the measurements in bench/, which read the figures off the page.
  document.body.dataset.lastRun = JSON.stringify({steps: result.steps, elapsedMs: result.elapsedMs});
}

// --- run and stop ---

function inputBytes() {
  let text = ui.input.value;
  if (text !== '' && !text.endsWith('\n')) text += '\n';
  return new TextEncoder().encode(text);
}

function startRun() {
  if (!state.workerReady || state.running) return;
  state.running = true;
  clearOutputView(outputView);
  showSteps(0);
  setStatus('Running…', 'running');
  updateButtons();
  const maxSteps = Number.parseInt(ui.maxSteps.value, 10);
  state.worker.postMessage({
    type: 'run',
    source: new TextEncoder().encode(ui.source.value),
    input: inputBytes(),
    maxSteps: Number.isSafeInteger(maxSteps) && maxSteps > 0 ? maxSteps : 0,
  });
}

function stopRun() {
  if (!state.running) return;
  state.worker.terminate();
  state.running = false;
  finishOutput(outputView);
  setStatus(`Stopped after ${ui.steps.textContent} steps or more.`, 'stopped');
  startWorker();
  updateButtons();
}

ui.run.addEventListener('click', startRun);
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

async function loadExampleList() {
  const list = JSON.parse(await fetchText('examples.json'));
  for (const example of list) {
    const option = document.createElement('option');
    option.value = example.name;
    option.textContent = example.name;
    option.dataset.hasInput = String(example.hasInput);
    ui.examples.append(option);
  }
}

async function loadExample(name) {
  const option = ui.examples.selectedOptions[0];
  const [source, input] = await Promise.all([
    fetchText(`examples/${name}.hex`),
    option.dataset.hasInput === 'true' ? fetchText(`examples/${name}.in`) : Promise.resolve(''),
  ]);
  ui.source.value = source;
  ui.input.value = input;
  updateGutter();
  document.body.dataset.example = name;
}

ui.examples.addEventListener('change', () => {
  if (ui.examples.value) {
    loadExample(ui.examples.value).catch((e) => setStatus(String(e), 'failed'));
  }
});

updateGutter();
startWorker();
updateButtons();
loadExampleList().catch((e) => setStatus(`The examples could not be listed: ${e}`, 'failed'));
