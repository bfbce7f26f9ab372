// The parts of CodeMirror the editor uses, bundled into codemirror.js at
// build time (CMakeLists.txt), so the page loads one file and needs no
// package manager in the browser.
export {Compartment, EditorState, RangeSetBuilder, StateEffect, StateField,
        Transaction} from '@codemirror/state';
export {Decoration, EditorView, GutterMarker, drawSelection, gutter, highlightActiveLine,
        highlightSpecialChars, keymap, lineNumberMarkers, lineNumbers, placeholder}
  from '@codemirror/view';
export {defaultKeymap, history, historyKeymap} from '@codemirror/commands';
export {highlightSelectionMatches, search, searchKeymap} from '@codemirror/search';
export {HighlightStyle, StreamLanguage, syntaxHighlighting} from '@codemirror/language';
export {tags} from '@lezer/highlight';
