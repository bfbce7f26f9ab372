// What the editor colours: in a program, the digits that run, the /.../
// comments, and the bytes the loader ignores; in assembler text, the
// symbols, the words, repeat counts, strings and ; comments.
import {HighlightStyle, StreamLanguage, syntaxHighlighting, tags} from './codemirror.js';

const kDigits = /^[0-9a-fA-F]+/;
// Bytes that are neither digits nor a comment's slash.
const kIgnored = /^[^0-9a-fA-F/]+/;

export const digitsLanguage = StreamLanguage.define({
  name: 'hexdelta',
  // A comment runs to the next "/", across lines.
  startState: () => ({inComment: false}),
  copyState: (state) => ({...state}),
  token(stream, state) {
    if (state.inComment) {
      if (stream.skipTo('/')) {
        stream.next();
        state.inComment = false;
      } else {
        stream.skipToEnd();
      }
      return 'comment';
    }
    if (stream.eat('/')) {
      state.inComment = true;
      return 'comment';
    }
    if (stream.match(kDigits)) return 'number';
    stream.match(kIgnored);
    return 'meta';
  },
});

export const assemblerLanguage = StreamLanguage.define({
  name: 'hexdelta-asm',
  token(stream) {
    if (stream.eatSpace()) return null;
    if (stream.match(/^;.*/)) return 'comment';
    if (stream.match(/^[A-Za-z]+/)) return 'keyword';
    if (stream.match(/^"[^"]*"?/)) return 'string';
    // A repeat count, a "#" opcode or an "=" digit.
    if (stream.match(/^(?:[0-9]+|#[0-9]*|=[0-9a-fA-F]?)/)) return 'number';
    stream.next();
    return 'operator';
  },
});

export const highlighting = syntaxHighlighting(HighlightStyle.define([
  {tag: tags.number, color: '#1d1d1b', fontWeight: '600'},
  {tag: tags.comment, color: '#2f7a3b', fontStyle: 'italic'},
  {tag: tags.meta, color: '#a0a098', backgroundColor: '#f1f1ec'},
  {tag: tags.keyword, color: '#7a3e9d', fontWeight: '600'},
  {tag: tags.operator, color: '#2458a6', fontWeight: '600'},
  {tag: tags.string, color: '#9a5b00'},
]));
