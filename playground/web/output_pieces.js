// Reads the program's output bytes as the pieces the text view draws:
// characters as the console's UTF-8 encodes them, and a named marker for
// every byte that would not be visible on its own (NUL, control codes,
// invalid sequences), so that nothing the program wrote goes unseen.

// What `readPiece` fills in; one object is reused, since a flood of output
// is millions of pieces.
export function createPiece() {
  return {length: 0, kind: 'plain', code: 0, cells: 1};
}

// Names that every font can draw, unlike the control pictures.
const kControlNames = [
  'NUL', 'SOH', 'STX', 'ETX', 'EOT', 'ENQ', 'ACK', 'BEL', 'BS', 'HT', 'LF', 'VT', 'FF', 'CR', 'SO',
  'SI', 'DLE', 'DC1', 'DC2', 'DC3', 'DC4', 'NAK', 'SYN', 'ETB', 'CAN', 'EM', 'SUB', 'ESC', 'FS',
  'GS', 'RS', 'US',
];

export function hex2(byte) {
  return byte.toString(16).toUpperCase().padStart(2, '0');
}

function codeName(code) {
  return 'U+' + code.toString(16).toUpperCase().padStart(4, '0');
}

// Expected length of a sequence that starts with `lead`; 0 when it cannot lead.
function sequenceLength(lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xc2 && lead < 0xe0) return 2;
  if (lead >= 0xe0 && lead < 0xf0) return 3;
  return 0;
}

function setPiece(piece, length, kind, code, cells) {
  piece.length = length;
  piece.kind = kind;
  piece.code = code;
  piece.cells = cells;
  return length;
}

function markerCells(kind, code) {
  return markerText({kind, code}).length;
}

// The piece at `offset`, read no further than `end`. Returns its length in
// bytes, or 0 when a character is cut by `end` and more bytes may follow
// (`final` false).
export function readPiece(bytes, offset, end, final, piece) {
  const lead = bytes[offset];
  if (lead === 10) return setPiece(piece, 1, 'lf', 10, 0);
  if (lead >= 32 && lead < 127) return setPiece(piece, 1, 'plain', lead, 1);
  const length = sequenceLength(lead);
  if (length === 1) return setPiece(piece, 1, 'ctl', lead, lead === 127 ? 3 : kControlNames[lead].length);
  if (length === 0) return setPiece(piece, 1, 'bad', lead, 4);
  let code = length === 2 ? lead & 0x1f : lead & 0x0f;
  for (let i = 1; i < length; ++i) {
    if (offset + i >= end) return final ? setPiece(piece, 1, 'bad', lead, 4) : 0;
    const next = bytes[offset + i];
    if ((next & 0xc0) !== 0x80) return setPiece(piece, 1, 'bad', lead, 4);
    code = (code << 6) | (next & 0x3f);
  }
  if (code < 160 || (code >= 0xd800 && code < 0xe000)) {
    return setPiece(piece, length, 'ctl', code, markerCells('ctl', code));
  }
  // Most East Asian characters take two cells of a monospaced font.
  return setPiece(piece, length, length === 2 ? 'wide' : 'wide3', code, code >= 0x2e80 ? 2 : 1);
}

// The text a marker piece shows.
export function markerText(piece) {
  if (piece.kind === 'bad') return `\u2039${hex2(piece.code)}\u203a`;
  if (piece.kind === 'ctl') {
    if (piece.code < 32) return kControlNames[piece.code];
    if (piece.code === 127) return 'DEL';
    return `\u2039${codeName(piece.code)}\u203a`;
  }
  return String.fromCharCode(piece.code);
}

// The marker's tooltip: its code and the bytes the program wrote.
export function markerTitle(piece, bytes, offset) {
  const byteText = Array.from(bytes.subarray(offset, offset + piece.length), hex2).join(' ');
  if (piece.kind === 'bad') return `byte ${byteText} (not a whole character)`;
  return `${codeName(piece.code)}, byte${piece.length === 1 ? '' : 's'} ${byteText}`;
}
