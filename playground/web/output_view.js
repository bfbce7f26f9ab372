// Shows the program's output bytes exactly: characters as the console's UTF-8
// encodes them, with every byte that would not be visible on its own (NUL,
// control codes, invalid sequences) drawn as a named marker, and characters
// of two or three bytes marked, so that nothing the program wrote goes unseen.
// LF alone stays a line break.

// Keeps the page usable when a program floods its output.
const kShownByteLimit = 1 << 20;

export function createOutputView(textElement, hexElement, countElement) {
  return {textElement, hexElement, countElement, pending: [], byteCount: 0};
}

export function clearOutputView(view) {
  view.textElement.replaceChildren();
  view.hexElement.textContent = '';
  view.pending = [];
  view.byteCount = 0;
  showByteCount(view, false);
}

function hex2(byte) {
  return byte.toString(16).toUpperCase().padStart(2, '0');
}

function marker(text, title, className) {
  const span = document.createElement('span');
  span.className = className;
  span.textContent = text;
  span.title = title;
  return span;
}

function badByte(byte) {
  return marker(`\u2039${hex2(byte)}\u203a`, `byte ${hex2(byte)} (not a whole character)`, 'bad');
}

function codeName(code) {
  return 'U+' + code.toString(16).toUpperCase().padStart(4, '0');
}

// A single-byte code, or null when it needs a marker.
function plainCharacter(code) {
  if (code === 10) return '\n';
  if (code >= 32 && code < 127) return String.fromCharCode(code);
  return null;
}

// Names that every font can draw, unlike the control pictures.
const kControlNames = [
  'NUL', 'SOH', 'STX', 'ETX', 'EOT', 'ENQ', 'ACK', 'BEL', 'BS', 'HT', 'LF', 'VT', 'FF', 'CR', 'SO',
  'SI', 'DLE', 'DC1', 'DC2', 'DC3', 'DC4', 'NAK', 'SYN', 'ETB', 'CAN', 'EM', 'SUB', 'ESC', 'FS',
  'GS', 'RS', 'US',
];

function markerForCode(code, bytes) {
  const byteText = bytes.map(hex2).join(' ');
  if (code < 32) return marker(kControlNames[code], `${codeName(code)}, byte ${byteText}`, 'ctl');
  if (code === 127) return marker('DEL', `${codeName(code)}, byte ${byteText}`, 'ctl');
  if (code < 160 || (code >= 0xd800 && code < 0xe000)) {
    return marker(`\u2039${codeName(code)}\u203a`, `${codeName(code)}, bytes ${byteText}`, 'ctl');
  }
  return marker(String.fromCharCode(code), `${codeName(code)}, bytes ${byteText}`,
                bytes.length === 2 ? 'wide' : 'wide3');
}

// Expected length of a sequence that starts with `lead`; 0 when it cannot lead.
function sequenceLength(lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xc2 && lead < 0xe0) return 2;
  if (lead >= 0xe0 && lead < 0xf0) return 3;
  return 0;
}

function decode(bytes) {
  let code = bytes.length === 2 ? bytes[0] & 0x1f : bytes[0] & 0x0f;
  for (const b of bytes.slice(1)) code = (code << 6) | (b & 0x3f);
  return code;
}

// Appends the nodes for the bytes; a sequence cut by the end of `bytes` waits
// in view.pending for the next call (or for finishOutputView).
function renderBytes(view, bytes) {
  const fragment = document.createDocumentFragment();
  let text = '';
  const flushText = () => {
    if (text) fragment.append(text);
    text = '';
  };
  let seq = view.pending;
  for (const byte of bytes) {
    if (seq.length > 0) {
      if ((byte & 0xc0) === 0x80) {
        seq.push(byte);
        if (seq.length === sequenceLength(seq[0])) {
          flushText();
          fragment.append(markerForCode(decode(seq), seq));
          seq = [];
        }
        continue;
      }
      flushText();
      for (const lone of seq) fragment.append(badByte(lone));
      seq = [];
    }
    const length = sequenceLength(byte);
    if (length === 1) {
      const plain = plainCharacter(byte);
      if (plain !== null) {
        text += plain;
      } else {
        flushText();
        fragment.append(markerForCode(byte, [byte]));
      }
    } else if (length > 1) {
      seq = [byte];
    } else {
      flushText();
      fragment.append(badByte(byte));
    }
  }
  flushText();
  view.pending = seq;
  view.textElement.append(fragment);
}

function showByteCount(view, truncated) {
  const n = view.byteCount;
  view.countElement.textContent = `${n} byte${n === 1 ? '' : 's'}` +
      (truncated ? `, the first ${kShownByteLimit} shown` : '');
}

export function appendOutput(view, bytes) {
  const room = Math.max(0, kShownByteLimit - view.byteCount);
  const shown = bytes.subarray(0, room);
  view.byteCount += bytes.length;
  if (shown.length > 0) {
    renderBytes(view, shown);
    view.hexElement.append(Array.from(shown, hex2).join(' ') + ' ');
  }
  showByteCount(view, view.byteCount > kShownByteLimit);
}

// Ends the output: an unfinished sequence is shown as the bytes it holds.
export function finishOutput(view) {
  for (const lone of view.pending) {
    view.textElement.append(badByte(lone));
  }
  view.pending = [];
}

// What the console wrote to standard error, shown after the output as a
// terminal would show it: the same text, no line end added.
export function appendErrorText(view, text) {
  const span = document.createElement('span');
  span.className = 'stderr';
  span.textContent = text;
  span.title = 'standard error';
  view.textElement.append(span);
}
