// The program and its input to and from files and links: opening a
// program or an input file (chosen or dropped), the link that carries
// both, and the page restored from such a link.
import {getEditorText, onEditorChange, setEditorText} from './editor.js';
import {exactText, readFileBytes} from './files.js';
import {holdInputBytes, inputForLink, setInputText} from './input_box.js';
import {kLinkPrefix, programFromLink, programLink} from './link.js';

// `page`: {editor, inputBox, mode(), setMode(mode, everyLap), everyLap(), notice(text)}.
export function createProgramIo(page) {
  // A program file that is not text: its bytes run until the editor is edited.
  const io = {page, heldSource: null};
  onEditorChange(page.editor, () => { io.heldSource = null; });
  return io;
}

// The program's bytes as the interpreter would read them from its file.
export function sourceBytes(io) {
  return io.heldSource ?? new TextEncoder().encode(getEditorText(io.page.editor));
}

function showSource(io, bytes, mode, everyLap) {
  io.page.setMode(mode, everyLap);
  const text = exactText(bytes);
  setEditorText(io.page.editor, text ?? new TextDecoder().decode(bytes));
  io.heldSource = text === null ? bytes : null;
  return text === null;
}

export async function openProgramFile(io, file) {
  const bytes = await readFileBytes(file);
  const mode = /\.(hda|asm)$/i.test(file.name) ? 'asm' : 'digits';
  const notText = showSource(io, bytes, mode, false);
  io.page.notice(notText
    ? `${file.name} is not UTF-8 text: the editor shows it with \ufffd for the bytes it cannot ` +
      'show, and runs its exact bytes until you edit it.'
    : `Opened ${file.name} (${bytes.length} bytes).`);
}

export async function openInputFile(io, file) {
  holdInputBytes(io.page.inputBox, await readFileBytes(file), file.name);
  io.page.notice(`Input from ${file.name}.`);
}

// Asks for a link to the program as it stands; puts it in the address bar.
export async function shareLink(io) {
  const input = inputForLink(io.page.inputBox);
  const fragment = await programLink({
    mode: io.page.mode(), everyLap: io.page.everyLap(), source: sourceBytes(io),
    input: input.bytes, inputTyped: input.typed,
  });
  history.replaceState(null, '', fragment);
  return location.href;
}

export function hasProgramLink() {
  return location.hash.startsWith(kLinkPrefix);
}

// Restores the program of the address's link; says so when it is damaged.
// True when the page now holds the link's program.
export async function restoreFromLink(io) {
  let program;
  try {
    program = await programFromLink(location.hash);
  } catch (error) {
    io.page.notice(`The link's program could not be read: ${error.message}. ` +
                   'The page starts as usual instead.');
    return false;
  }
  showSource(io, program.source, program.mode, program.everyLap);
  if (program.inputTyped) setInputText(io.page.inputBox, new TextDecoder().decode(program.input));
  else holdInputBytes(io.page.inputBox, program.input, 'input from the link');
  io.page.notice('Opened the program of the link.');
  return true;
}
