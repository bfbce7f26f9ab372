// One served site and one browser for the tests of a file.
import assert from 'node:assert/strict';
import {existsSync} from 'node:fs';
import {join} from 'node:path';
import {after, before} from 'node:test';

import {launchBrowser, serveSite, siteDir} from './harness.mjs';

export function browserSession() {
  const session = {server: null, browser: null};
  before(async () => {
    assert.ok(existsSync(join(siteDir, 'index.html')),
              `no playground at ${siteDir}: build it with cmake --workflow --preset wasm`);
    session.server = await serveSite(siteDir);
    session.browser = await launchBrowser();
  });
  after(async () => {
    await session.browser?.close();
    await session.server?.close();
  });
  return session;
}
