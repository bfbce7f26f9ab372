// Standard input for a run: lines typed in the box, or exact bytes from a
// file or a large paste. Bytes are held as they are, never put in the box:
// a textarea turns a lone CR into a line break, and a large one makes
// every key slow.
import {exactText} from './files.js';

// Larger pastes, and pastes with a CR, are held as bytes; the box stays
// for typing.
const kLargestTyped = 64 << 10;

// `elements`: {text, held, summary, edit, clear}.
export function createInputBox(elements) {
  const box = {...elements, bytes: null};
  box.text.addEventListener('paste', (event) => {
    const pasted = event.clipboardData?.getData('text/plain') ?? '';
    // The box would turn a CR into LF.
    const fits = box.text.value.length + pasted.length <= kLargestTyped;
    if (fits && !pasted.includes('\r')) return;
    event.preventDefault();
    const {value, selectionStart, selectionEnd} = box.text;
    const text = value.slice(0, selectionStart) + pasted + value.slice(selectionEnd);
    holdInputBytes(box, new TextEncoder().encode(text), 'pasted text');
  });
  box.edit.addEventListener('click', () => {
    const text = typedText(box.bytes);
    if (text !== null) setInputText(box, text);
    box.text.focus();
  });
  box.clear.addEventListener('click', () => {
    setInputText(box, '');
    box.text.focus();
  });
  return box;
}

// The text of `bytes` if the box can hold it exactly and quickly.
function typedText(bytes) {
  if (bytes.length > kLargestTyped || bytes.includes(13)) return null;
  return exactText(bytes);
}

function lineCount(bytes) {
  let lines = 0;
  for (const byte of bytes) if (byte === 10) ++lines;
  return bytes.length > 0 && bytes[bytes.length - 1] !== 10 ? lines + 1 : lines;
}

export function holdInputBytes(box, bytes, name) {
  box.bytes = bytes;
  box.text.value = '';
  box.text.hidden = true;
  box.held.hidden = false;
  const crs = bytes.reduce((n, byte) => n + (byte === 13 ? 1 : 0), 0);
  box.summary.textContent = `${name}: ${bytes.length} byte${bytes.length === 1 ? '' : 's'}, ` +
      `${lineCount(bytes)} line${lineCount(bytes) === 1 ? '' : 's'}` +
      (crs > 0 ? `, ${crs} CR` : '') + '; given to the program exactly as they are';
  const editable = typedText(bytes) !== null;
  box.edit.disabled = !editable;
  box.edit.title = editable ? '' : 'Too large, or holds bytes (CR, invalid UTF-8) a text box changes';
}

export function setInputText(box, text) {
  box.bytes = null;
  box.text.value = text;
  box.text.hidden = false;
  box.held.hidden = true;
}

// What the program reads: held bytes as they are; typed lines each with
// its line end, the last one too.
export function inputBytes(box) {
  if (box.bytes) return box.bytes;
  let text = box.text.value;
  if (text !== '' && !text.endsWith('\n')) text += '\n';
  return new TextEncoder().encode(text);
}

// What a link carries: {bytes, typed}, typed when the box holds lines.
export function inputForLink(box) {
  return box.bytes ? {bytes: box.bytes, typed: false}
                   : {bytes: new TextEncoder().encode(box.text.value), typed: true};
}
