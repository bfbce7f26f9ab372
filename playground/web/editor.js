// The source editor: a textarea with line numbers, where assembler errors
// mark their lines and take the caret to their place.

export function createEditor(textarea, gutter) {
  const editor = {textarea, gutter, errorLines: new Set()};
  textarea.addEventListener('input', () => {
    editor.errorLines.clear();
    updateGutter(editor);
  });
  textarea.addEventListener('scroll', () => { gutter.scrollTop = textarea.scrollTop; });
  updateGutter(editor);
  return editor;
}

function updateGutter(editor) {
  const lines = editor.textarea.value.split('\n').length;
  const fragment = document.createDocumentFragment();
  for (let i = 1; i <= lines; ++i) {
    const number = document.createElement('span');
    number.textContent = String(i);
    if (editor.errorLines.has(i)) number.className = 'error-line';
    fragment.append(number, '\n');
  }
  editor.gutter.replaceChildren(fragment);
  editor.gutter.scrollTop = editor.textarea.scrollTop;
}

export function setEditorText(editor, text) {
  editor.textarea.value = text;
  editor.errorLines.clear();
  updateGutter(editor);
}

export function markErrorLines(editor, lines) {
  editor.errorLines = new Set(lines);
  updateGutter(editor);
}

// The textarea offset of a 1-based line and a 1-based column counted in
// UTF-8 bytes, as the assembler counts them.
export function offsetOfPlace(text, line, column) {
  let offset = 0;
  for (let l = 1; l < line; ++l) {
    const end = text.indexOf('\n', offset);
    if (end < 0) return text.length;
    offset = end + 1;
  }
  const encoder = new TextEncoder();
  let bytes = 1;
  while (bytes < column && offset < text.length && text[offset] !== '\n') {
    const codePoint = text.codePointAt(offset);
    const character = String.fromCodePoint(codePoint);
    bytes += encoder.encode(character).length;
    offset += character.length;
  }
  return offset;
}

export function goToPlace(editor, line, column) {
  const offset = offsetOfPlace(editor.textarea.value, line, column);
  editor.textarea.focus();
  editor.textarea.setSelectionRange(offset, offset);
}
