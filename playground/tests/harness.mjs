// What the browser tests share: the staged site on a loopback HTTP server,
// headless Chromium from PATH driven by playwright-core, and the native
// interpreter run as a process for the bytes to compare with.
import {spawn} from 'node:child_process';
import {existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {createServer} from 'node:http';
import {tmpdir} from 'node:os';
import {delimiter, dirname, extname, join, normalize, resolve, sep} from 'node:path';
import {fileURLToPath} from 'node:url';

import {chromium} from 'playwright-core';

export const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
export const siteDir = process.env.HEXDELTA_PLAYGROUND_SITE ??
    join(repoRoot, 'build/wasm/playground/site');
export const nativeInterpreter = process.env.HEXDELTA_EXECUTABLE ??
    join(repoRoot, 'build/release/hexdelta');
export const examplesDir = join(repoRoot, 'examples');
export const artifactsDir = join(repoRoot, 'build/playground-artifacts');

const kMimeTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.wasm': 'application/wasm',
};

// Serves `root` on 127.0.0.1 at a free port; resolves to {url, close}.
export function serveSite(root) {
  const server = createServer((request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname));
    const file = join(root, path === sep ? 'index.html' : path);
    if (!file.startsWith(root + sep) || !existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, {
      'Content-Type': kMimeTypes[extname(file)] ?? 'application/octet-stream',
      'Cache-Control': 'no-store',
    });
    response.end(readFileSync(file));
  });
  return new Promise((resolveServer) => {
    server.listen(0, '127.0.0.1', () => {
      resolveServer({
        url: `http://127.0.0.1:${server.address().port}/`,
        close: () => new Promise((done) => server.close(done)),
      });
    });
  });
}

// Users' browsers live in many places: HEXDELTA_CHROMIUM, else the first
// chromium on PATH.
export function findChromium() {
  if (process.env.HEXDELTA_CHROMIUM) return process.env.HEXDELTA_CHROMIUM;
  for (const dir of (process.env.PATH ?? '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = join(dir, name);
      if (dir && existsSync(candidate)) return candidate;
    }
  }
  throw new Error('no chromium on PATH (set HEXDELTA_CHROMIUM to its path)');
}

// This machine's network is closed: without these flags Chromium keeps
// trying to reach outside hosts. playwright-core adds --no-sandbox itself.
export async function launchBrowser() {
  const userDataDir = mkdtempSync(join(tmpdir(), 'hexdelta-chromium-'));
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: findChromium(),
    headless: true,
    viewport: {width: 1280, height: 900},
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
  return {
    context,
    close: async () => {
      await context.close();
      rmSync(userDataDir, {recursive: true, force: true});
    },
  };
}

export const nativeTools = {
  assembler: process.env.HEXDELTA_ASM ?? join(repoRoot, 'build/release/tools/hexdelta-asm'),
  tracer: process.env.HEXDELTA_TRACE ?? join(repoRoot, 'build/release/tools/hexdelta-trace'),
};

// Resolves to {stdout, stderr, status} of one run of the executable.
export function runProcess(executable, args, inputBytes) {
  return new Promise((resolveRun, reject) => {
    const child = spawn(executable, args, {stdio: ['pipe', 'pipe', 'pipe']});
    const out = [];
    const err = [];
    child.stdout.on('data', (chunk) => out.push(chunk));
    child.stderr.on('data', (chunk) => err.push(chunk));
    child.on('error', reject);
    child.on('close', (status) => {
      resolveRun({stdout: Buffer.concat(out), stderr: Buffer.concat(err), status});
    });
    child.stdin.on('error', () => {});  // a run that ends early closes its input
    child.stdin.end(inputBytes);
  });
}

// Runs a native tool on `bytes` written to a file named `fileName` in a fresh
// folder; `argsFor` gets the file's path and the folder. Resolves to the
// process result, the path, and the files named in `readBack` as the tool
// left them in the folder.
export async function runOnFile(executable, fileName, bytes, argsFor, inputBytes = '',
                                readBack = []) {
  const dir = mkdtempSync(join(tmpdir(), 'hexdelta-native-'));
  const path = join(dir, fileName);
  writeFileSync(path, bytes);
  try {
    const result = await runProcess(executable, argsFor(path, dir), inputBytes);
    const files = Object.fromEntries(readBack.map((name) => [name, readFileSync(join(dir, name))]));
    return {...result, path, files};
  } finally {
    rmSync(dir, {recursive: true, force: true});
  }
}

// The command-line interpreter on the source bytes with the input bytes.
export async function runNative(sourceBytes, inputBytes) {
  const r = await runOnFile(nativeInterpreter, 'program.hex', sourceBytes, (p) => [p],
                            inputBytes);
  return {...r, sourcePath: r.path};
}

// The program's own output inside the interpreter's transcript: after the
// announcement, and before the closing lines when the run got that far.
export function programOutput(native) {
  const head = Buffer.from(`Executing ${native.sourcePath}\r\n\r\n`);
  const tail = Buffer.from('\r\n\r\nExecution complete.\r\n>');
  const out = native.stdout;
  if (!out.subarray(0, head.length).equals(head)) {
    throw new Error(`unexpected transcript start: ${JSON.stringify(out.toString('latin1'))}`);
  }
  const end = out.subarray(out.length - tail.length).equals(tail) ? out.length - tail.length
                                                                    : out.length;
  return out.subarray(head.length, end);
}

export function saveArtifact(name, bytes) {
  mkdirSync(artifactsDir, {recursive: true});
  const path = join(artifactsDir, name);
  writeFileSync(path, bytes);
  return path;
}
