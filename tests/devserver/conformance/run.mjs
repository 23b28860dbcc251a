// Runs one area of the conformance suite: node run.mjs --area auth --devserver … --modules … --build …
// Each area module names the servers it needs (name → extra arguments) and its table of cases.
import { DevServer, parseArguments, runCases } from './harness.mjs';

const options = parseArguments(process.argv.slice(2));
if (!/^[a-z]+$/.test(options.area))
  throw new Error(`unknown area ${options.area}`);
const area = await import(`./${options.area}.mjs`);

// Node 18 has no global Web Crypto by default; the client then falls back to plain PKCE challenges.
if (!globalThis.crypto)
  globalThis.crypto = (await import('node:crypto')).webcrypto;

const servers = {};
const stopAll = () => Promise.all(Object.values(servers).map((server) => server.stop()));
for (const signal of ['SIGINT', 'SIGTERM']) {
  process.on(signal, () => {
    stopAll().finally(() => process.exit(1));
  });
}

let failed = 1;
try {
  for (const [name, extraArguments] of Object.entries(area.servers)) {
    servers[name] = new DevServer(options, extraArguments);
    await servers[name].start();
  }
  failed = await runCases(options.area, area.cases, servers);
} finally {
  await stopAll();
}
process.exit(failed === 0 ? 0 : 1);
