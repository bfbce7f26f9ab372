// The source editor (CodeMirror): highlighting for both kinds of source,
// undo and search, line numbers that take clicks for breakpoints, lines
// marked with errors or breakpoints, and the part being executed.
import {Compartment, Decoration, EditorState, EditorView, GutterMarker, RangeSetBuilder,
        StateEffect, StateField, Transaction, defaultKeymap, drawSelection, gutter,
        highlightActiveLine, highlightSelectionMatches, highlightSpecialChars, history,
        historyKeymap, keymap, lineNumberMarkers, lineNumbers, placeholder, search, searchKeymap}
  from './codemirror.js';
import {assemblerLanguage, digitsLanguage, highlighting} from './editor_languages.js';

const setMarks = StateEffect.define();

// Line numbers are 1-based; `executing` holds document offsets.
const kNoMarks = {errors: new Set(), breakpoints: new Set(), executing: null, executingLine: null};

const marksField = StateField.define({
  create: () => kNoMarks,
  update(marks, transaction) {
    // An edit makes error places and the executed part stale; breakpoints
    // belong to the debugger, which sets them again.
    let next = transaction.docChanged
      ? {...marks, errors: new Set(), executing: null, executingLine: null} : marks;
    for (const effect of transaction.effects) {
      if (effect.is(setMarks)) next = {...next, ...effect.value};
    }
    return next;
  },
});

function linesIn(doc, lines) {
  return [...lines].filter((n) => Number.isInteger(n) && n >= 1 && n <= doc.lines)
                   .sort((a, b) => a - b);
}

function marksDecorations(state) {
  const {doc} = state;
  const marks = state.field(marksField);
  const ranges = [];
  for (const n of linesIn(doc, marks.errors)) {
    ranges.push(Decoration.line({class: 'cm-error-line'}).range(doc.line(n).from));
  }
  if (marks.executingLine !== null && linesIn(doc, [marks.executingLine]).length === 1) {
    ranges.push(Decoration.line({class: 'cm-executing-line'})
                  .range(doc.line(marks.executingLine).from));
  }
  const ex = marks.executing;
  if (ex && ex.from >= 0 && ex.to > ex.from && ex.to <= doc.length) {
    ranges.push(Decoration.mark({class: 'cm-executing'}).range(ex.from, ex.to));
  }
  return Decoration.set(ranges, true);
}

class LineMark extends GutterMarker {
  constructor(kind) {
    super();
    this.kind = kind;
    this.elementClass = kind;
  }
  eq(other) { return other instanceof LineMark && other.kind === this.kind; }
  toDOM() {
    const span = document.createElement('span');
    span.textContent = this.kind === 'breakpoint' ? '\u25cf' : '!';
    span.title = this.kind === 'breakpoint' ? 'breakpoint' : 'error on this line';
    return span;
  }
}
// Colours a line number without replacing it.
class NumberClass extends GutterMarker {
  constructor(elementClass) {
    super();
    this.elementClass = elementClass;
  }
  eq(other) { return other instanceof NumberClass && other.elementClass === this.elementClass; }
}
const kErrorMark = new LineMark('error-line');
const kBreakpointMark = new LineMark('breakpoint');
const kErrorNumber = new NumberClass('error-line');

function markerSet(state, markerFor) {
  const marks = state.field(marksField);
  const builder = new RangeSetBuilder();
  for (const n of linesIn(state.doc, new Set([...marks.errors, ...marks.breakpoints]))) {
    const from = state.doc.line(n).from;
    for (const marker of markerFor(marks, n)) builder.add(from, from, marker);
  }
  return builder.finish();
}

function lineMarks(marks, n) {
  return [...(marks.errors.has(n) ? [kErrorMark] : []),
          ...(marks.breakpoints.has(n) ? [kBreakpointMark] : [])];
}

function numberMarks(marks, n) {
  return marks.errors.has(n) ? [kErrorNumber] : [];
}

function lineOfBlock(view, block) {
  return view.state.doc.lineAt(block.from).number;
}

function gutterHandlers(editor) {
  return {
    mousedown(view, block) {
      const line = lineOfBlock(view, block);
      for (const handler of editor.gutterHandlers) handler(line);
      return editor.gutterHandlers.length > 0;
    },
  };
}

// The gutter's keyboard equivalent: F9 on the caret's line.
function gutterKey(editor) {
  return {
    key: 'F9',
    run(view) {
      const line = view.state.doc.lineAt(view.state.selection.main.head).number;
      for (const handler of editor.gutterHandlers) handler(line);
      return true;
    },
  };
}

function languageFor(mode) {
  return mode === 'asm' ? assemblerLanguage : digitsLanguage;
}

function placeholderFor(mode) {
  return mode === 'asm' ? '; symbols to digits, for example:\n+72 : +29 : halt'
                        : '/adds two, prints/ 2050F0';
}

// `parent`: the element the editor goes in; `label`: its accessible name.
export function createEditor(parent, {label = 'Source', mode = 'digits'} = {}) {
  const editor = {view: null, gutterHandlers: [], changeHandlers: [],
                  language: new Compartment(), hint: new Compartment()};
  const state = EditorState.create({
    doc: '',
    extensions: [
      // Only LF ends a line, so a CR in a program file stays in it.
      EditorState.lineSeparator.of('\n'),
      lineNumbers({domEventHandlers: gutterHandlers(editor)}),
      gutter({class: 'cm-marks', markers: (view) => markerSet(view.state, lineMarks),
              domEventHandlers: gutterHandlers(editor)}),
      lineNumberMarkers.compute([marksField, 'doc'], (s) => markerSet(s, numberMarks)),
      highlightSpecialChars(),
      history(),
      drawSelection(),
      highlightActiveLine(),
      highlightSelectionMatches(),
      search({top: true}),
      keymap.of([gutterKey(editor), ...defaultKeymap, ...historyKeymap, ...searchKeymap]),
      editor.language.of(languageFor(mode)),
      editor.hint.of(placeholder(placeholderFor(mode))),
      highlighting,
      marksField,
      EditorView.decorations.compute([marksField, 'doc'], marksDecorations),
      EditorView.contentAttributes.of({'aria-label': label, spellcheck: 'false',
                                       autocorrect: 'off', autocapitalize: 'off'}),
      // Edits made by the person, not those the page makes.
      EditorView.updateListener.of((update) => {
        const typed = update.transactions.some(
          (t) => t.docChanged && t.annotation(Transaction.userEvent) !== undefined);
        if (typed) for (const handler of editor.changeHandlers) handler();
      }),
    ],
  });
  editor.view = new EditorView({state, parent});
  return editor;
}

export function setEditorMode(editor, mode) {
  editor.view.dispatch({effects: [editor.language.reconfigure(languageFor(mode)),
                              editor.hint.reconfigure(placeholder(placeholderFor(mode)))]});
}

export function getEditorText(editor) {
  return editor.view.state.doc.toString();
}

export function setEditorText(editor, text) {
  const doc = editor.view.state.doc;
  editor.view.dispatch({changes: {from: 0, to: doc.length, insert: text}, selection: {anchor: 0}});
}

export function onEditorChange(editor, handler) {
  editor.changeHandlers.push(handler);
}

export function markErrorLines(editor, lines) {
  editor.view.dispatch({effects: setMarks.of({errors: new Set(lines)})});
}

export function setBreakpointLines(editor, lines) {
  editor.view.dispatch({effects: setMarks.of({breakpoints: new Set(lines)})});
}

export function onGutterClick(editor, handler) {
  editor.gutterHandlers.push(handler);
}

// `place`: character offsets {from, to}, or null to clear.
export function markExecuting(editor, place) {
  const effects = [setMarks.of({executing: place})];
  if (place) effects.push(EditorView.scrollIntoView(place.from, {y: 'nearest'}));
  editor.view.dispatch({effects});
}

export function markExecutingLine(editor, line) {
  const doc = editor.view.state.doc;
  const effects = [setMarks.of({executingLine: line})];
  if (line !== null && line >= 1 && line <= doc.lines) {
    effects.push(EditorView.scrollIntoView(doc.line(line).from, {y: 'nearest'}));
  }
  editor.view.dispatch({effects});
}

// The text offset of a 1-based line and a 1-based column counted in UTF-8
// bytes, as the assembler counts them.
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
  const offset = offsetOfPlace(getEditorText(editor), line, column);
  editor.view.focus();
  editor.view.dispatch({selection: {anchor: offset}, scrollIntoView: true});
}
