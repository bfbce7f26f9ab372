// The program's output as text and as bytes. Every byte is kept (up to
// kKeptBytes) and the views draw only the rows in sight, so that a program
// that floods its output costs the page a screenful per frame. Rows of the
// text view end at a line end or where the box's width ends; LF alone stays
// a line break, everything else is drawn (output_pieces.js).
import {createPiece, hex2, markerText, markerTitle, readPiece} from './output_pieces.js';
import {createVirtualRows, redrawRows, setRowCount} from './virtual_rows.js';

export const kKeptBytes = 64 << 20;
const kHexRowBytes = 16;
// Indexing rows stops after this much of a frame and goes on in the next.
const kFrameBudgetMs = 5;

// `elements`: {text, hex, count} boxes for the text view, the byte view and
// the byte count.
export function createOutputView(elements) {
  const view = {
    ...elements,
    bytes: new Uint8Array(1 << 16),
    length: 0,        // bytes held: the output, then what standard error got
    outputLength: 0,  // of those, the program's output
    dropped: 0,       // output bytes written past kKeptBytes
    final: false,     // no more output will come
    rowStarts: new Uint32Array(1024),
    rowCount: 1,
    indexed: 0,       // bytes cut into rows so far
    rowCells: 0,      // cells used in the last row
    columns: 0,
    frame: 0,
  };
  view.textRows = createVirtualRows(view.text, (i) => textRow(view, i));
  view.hexRows = createVirtualRows(view.hex, (i) => hexRow(view, i));
  new ResizeObserver(() => scheduleFrame(view)).observe(view.text);
  // A closed byte view has no size; it draws when opened.
  view.hex.closest('details')?.addEventListener('toggle', () => redrawRows(view.hexRows));
  clearOutputView(view);
  return view;
}

export function clearOutputView(view) {
  view.length = 0;
  view.outputLength = 0;
  view.dropped = 0;
  view.final = false;
  resetRows(view);
  delete view.text.dataset.complete;
  showCount(view);
  setRowCount(view.hexRows, 0);
  setRowCount(view.textRows, 0);
}

function resetRows(view) {
  view.rowStarts[0] = 0;
  view.rowCount = 1;
  view.indexed = 0;
  view.rowCells = 0;
}

// Past this, the store grows at once to all it may hold: copying a large
// store again at every doubling would stall the page.
const kSmallStore = 1 << 20;
// Room for standard error after the output.
const kErrorRoom = 1 << 16;

function hold(view, bytes) {
  const needed = view.length + bytes.length;
  if (needed > view.bytes.length) {
    const size = needed > kSmallStore ? kKeptBytes + kErrorRoom : view.bytes.length * 2;
    const larger = new Uint8Array(Math.max(needed, size));
    larger.set(view.bytes.subarray(0, view.length));
    view.bytes = larger;
  }
  view.bytes.set(bytes, view.length);
  view.length = needed;
}

// `cut`: bytes written after these that were not handed over.
export function appendOutput(view, bytes, cut = 0) {
  const room = Math.max(0, kKeptBytes - view.outputLength);
  const kept = bytes.subarray(0, room);
  hold(view, kept);
  view.outputLength += kept.length;
  view.dropped += bytes.length - kept.length + cut;
  scheduleFrame(view);
}

// Ends the output: an unfinished character is shown as the bytes it holds.
export function finishOutput(view) {
  view.final = true;
  drawSoon(view);
}

// What the console wrote to standard error, shown after the output as a
// terminal would show it: the same text, no line end added.
export function appendErrorText(view, text) {
  view.final = true;
  hold(view, new TextEncoder().encode(text));
  drawSoon(view);
}

// The end of a run shows at once with its status, unless much is left to
// cut into rows.
const kDrawAtOnceBytes = 1 << 16;

function drawSoon(view) {
  if (view.length - view.indexed > kDrawAtOnceBytes) {
    scheduleFrame(view);
    return;
  }
  cancelAnimationFrame(view.frame);
  drawFrame(view);
}

// The output bytes kept, for saving: all of them unless `dropped`.
export function outputBytes(view) {
  return view.bytes.slice(0, view.outputLength);
}

export function droppedBytes(view) {
  return view.dropped;
}

function showCount(view) {
  const written = view.outputLength + view.dropped;
  let text = `${written} byte${written === 1 ? '' : 's'}`;
  if (view.dropped > 0) {
    text += `; only the first ${view.outputLength} are kept and shown, ` +
            `${view.dropped} cut`;
  }
  view.count.textContent = text;
}

// Cells of the monospaced font that fit across a row of the text box.
function measureColumns(view) {
  const probe = textRow(view, -1);
  probe.firstChild.textContent = 'M'.repeat(40);
  view.textRows.shown.append(probe);
  const cellPx = probe.firstChild.getBoundingClientRect().width / 40;
  const style = getComputedStyle(probe);
  const inner = view.text.clientWidth - parseFloat(style.paddingLeft) -
                parseFloat(style.paddingRight);
  probe.remove();
  return cellPx > 0 && inner > 0 ? Math.max(8, Math.floor(inner / cellPx)) : 80;
}

function scheduleFrame(view) {
  if (!view.frame) view.frame = requestAnimationFrame(() => drawFrame(view));
}

function drawFrame(view) {
  view.frame = 0;
  const columns = measureColumns(view);
  if (columns !== view.columns) {
    view.columns = columns;
    resetRows(view);
  }
  const done = indexRows(view, performance.now() + kFrameBudgetMs);
  setRowCount(view.textRows, view.length === 0 ? 0 : view.rowCount);
  setRowCount(view.hexRows, Math.ceil(view.outputLength / kHexRowBytes));
  showCount(view);
  if (!done) {
    scheduleFrame(view);
  } else if (view.final) {
    view.text.dataset.complete = 'true';
  }
}

// Where the piece at `offset` may read to: output and standard error are
// read apart.
function pieceEnd(view, offset) {
  return offset < view.outputLength ? view.outputLength : view.length;
}

// Past the kept limit no byte comes to finish a character cut there, so it
// shows as the bytes it holds at once, not only when the run ends.
function isFinal(view, offset) {
  return view.final || view.dropped > 0 || offset >= view.outputLength;
}

function startRow(view, offset) {
  if (view.rowCount === view.rowStarts.length) {
    const larger = new Uint32Array(view.rowStarts.length * 2);
    larger.set(view.rowStarts);
    view.rowStarts = larger;
  }
  view.rowStarts[view.rowCount++] = offset;
  view.rowCells = 0;
}

// Cuts the bytes held into rows until `deadline`; false when time ran out
// before all were cut.
function indexRows(view, deadline) {
  const piece = createPiece();
  const {bytes, columns} = view;
  let offset = view.indexed;
  let outOfTime = false;
  for (let pieces = 1; offset < view.length; ++pieces) {
    if ((pieces & 0xfff) === 0 && performance.now() > deadline) {
      outOfTime = true;
      break;
    }
    const length = readPiece(bytes, offset, pieceEnd(view, offset), isFinal(view, offset), piece);
    if (length === 0) break;  // a character cut by the end: its other bytes are to come
    if (piece.kind !== 'lf' && view.rowCells > 0 && view.rowCells + piece.cells > columns) {
      startRow(view, offset);
    }
    view.rowCells += piece.cells;
    offset += length;
    if (piece.kind === 'lf') startRow(view, offset);
  }
  view.indexed = offset;
  return !outOfTime;
}

function rowBounds(view, i) {
  const from = view.rowStarts[i];
  const to = i + 1 < view.rowCount ? view.rowStarts[i + 1] : view.indexed;
  return {from, to};
}

function textRow(view, i) {
  const row = document.createElement('div');
  row.className = 'row';
  if (i < 0) {
    row.append(document.createElement('span'));
    row.firstChild.textContent = 'M';
    return row;
  }
  const {from, to} = rowBounds(view, i);
  const piece = createPiece();
  let plain = '';
  let plainFrom = from;
  const flush = () => {
    if (plain) row.append(styled(view, plainFrom, plain));
    plain = '';
  };
  for (let offset = from; offset < to;) {
    if (offset === view.outputLength) flush();  // standard error is drawn apart
    const length = readPiece(view.bytes, offset, pieceEnd(view, offset), true, piece);
    if (piece.kind === 'plain') {
      if (!plain) plainFrom = offset;
      plain += String.fromCharCode(piece.code);
    } else if (piece.kind === 'lf') {
      // Kept in the text, so that what is copied has its line ends.
      if (!plain) plainFrom = offset;
      plain += '\n';
    } else {
      flush();
      row.append(marker(view, piece, offset));
    }
    offset += length;
  }
  flush();
  return row;
}

function styled(view, offset, text) {
  if (offset < view.outputLength) return text;
  const span = document.createElement('span');
  span.className = 'stderr';
  span.title = 'standard error';
  span.textContent = text;
  return span;
}

function marker(view, piece, offset) {
  const span = document.createElement('span');
  span.className = offset < view.outputLength ? piece.kind : `${piece.kind} stderr`;
  span.textContent = markerText(piece);
  span.title = markerTitle(piece, view.bytes, offset);
  return span;
}

function hexRow(view, i) {
  const row = document.createElement('div');
  row.className = 'row';
  if (i < 0) {
    row.textContent = '0';
    return row;
  }
  const from = i * kHexRowBytes;
  const bytes = view.bytes.subarray(from, Math.min(from + kHexRowBytes, view.outputLength));
  const address = document.createElement('span');
  address.className = 'address';
  address.textContent = from.toString(16).padStart(8, '0');
  row.append(address, ' ', Array.from(bytes, hex2).join(' '));
  return row;
}
