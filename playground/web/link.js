// A program in a link: source, mode and input in the URL's fragment,
// compressed (deflate-raw) and written in base64url. The fragment never
// reaches a server. Layout before compression: a JSON header line, then the
// source bytes, then the input bytes.

export const kLinkPrefix = '#program=';
const kVersion = 1;

async function throughStream(bytes, stream) {
  const output = new Blob([bytes]).stream().pipeThrough(stream);
  return new Uint8Array(await new Response(output).arrayBuffer());
}

function toBase64Url(bytes) {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) {
    binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  }
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function fromBase64Url(text) {
  if (!/^[A-Za-z0-9_-]*$/.test(text)) throw new Error('it holds characters base64url has not');
  const base64 = text.replace(/-/g, '+').replace(/_/g, '/');
  let binary;
  try {
    binary = atob(base64 + '='.repeat((4 - (base64.length % 4)) % 4));
  } catch {
    throw new Error('its length is not that of base64url');
  }
  return Uint8Array.from(binary, (c) => c.charCodeAt(0));
}

// `program`: {mode, everyLap, source: bytes, input: bytes, inputTyped}.
export async function programLink(program) {
  const header = new TextEncoder().encode(JSON.stringify({
    v: kVersion, mode: program.mode, everyLap: program.everyLap,
    source: program.source.length, input: program.input.length, inputTyped: program.inputTyped,
  }) + '\n');
  const payload = new Uint8Array(header.length + program.source.length + program.input.length);
  payload.set(header);
  payload.set(program.source, header.length);
  payload.set(program.input, header.length + program.source.length);
  return kLinkPrefix + toBase64Url(await throughStream(payload, new CompressionStream('deflate-raw')));
}

// The program of a fragment made by programLink; throws an Error that says
// what is wrong with it.
export async function programFromLink(fragment) {
  const packed = fromBase64Url(fragment.slice(kLinkPrefix.length));
  let payload;
  try {
    payload = await throughStream(packed, new DecompressionStream('deflate-raw'));
  } catch {
    throw new Error('it does not decompress (cut short or changed)');
  }
  const newline = payload.indexOf(10);
  let header;
  try {
    header = JSON.parse(new TextDecoder('utf-8', {fatal: true}).decode(payload.subarray(0, newline)));
  } catch {
    throw new Error('its header is not readable');
  }
  const sizes = [header?.source, header?.input];
  if (newline < 0 || header.v !== kVersion || !['digits', 'asm'].includes(header.mode) ||
      !sizes.every(Number.isSafeInteger) || sizes.some((n) => n < 0) ||
      newline + 1 + header.source + header.input !== payload.length) {
    throw new Error('its header does not describe what follows');
  }
  const sourceStart = newline + 1;
  const inputStart = sourceStart + header.source;
  return {
    mode: header.mode,
    everyLap: header.everyLap === true,
    source: payload.slice(sourceStart, inputStart),
    input: payload.slice(inputStart),
    inputTyped: header.inputTyped === true,
  };
}
