// What every area of the conformance suite shares: a parlivo-devserver of its own (a fresh data folder, a free
// port, the cluster copied from the template the C++ tests use), the official client pointed at it, the outbox
// and test hooks, and a small runner for a table of cases.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createHash, randomUUID } from 'node:crypto';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';

// --area NAME --devserver PROGRAM --modules DIR (where npm installed the client) --build DIR (the build folder)
export function parseArguments(argv) {
  const options = {};
  for (let i = 0; i < argv.length; i += 2) {
    const key = argv[i];
    if (!key.startsWith('--') || i + 1 >= argv.length)
      throw new Error(`unexpected argument ${key}`);
    options[key.slice(2)] = argv[i + 1];
  }
  for (const required of ['area', 'devserver', 'modules', 'build']) {
    if (!options[required])
      throw new Error(`--${required} is required`);
  }
  return options;
}

let supabase = null;

// The official client as npm installed it for this suite.
export function loadClient(modulesDir) {
  if (!supabase)
    supabase = createRequire(path.join(modulesDir, 'package.json'))('@supabase/supabase-js');
  return supabase;
}

// A key-value store per client, as a browser's local storage would be.
export function memoryStorage() {
  const items = new Map();
  return {
    getItem: (key) => (items.has(key) ? items.get(key) : null),
    setItem: (key, value) => { items.set(key, value); },
    removeItem: (key) => { items.delete(key); },
  };
}

let emailCounter = 0;

export function uniqueEmail(prefix = 'owner') {
  emailCounter += 1;
  return `${prefix}-${randomUUID().slice(0, 8)}-${emailCounter}@conformance.test`;
}

export const password = 'secret-123';
// Mail links of the suite lead here (an address the server is told to allow).
export const appRedirect = 'http://127.0.0.1:9/app';

export class DevServer {
  constructor(options, extraArguments = []) {
    this.options = options;
    this.extraArguments = extraArguments;
    this.output = '';
  }

  async start() {
    this.dataDir = mkdtempSync(path.join(os.tmpdir(), 'parlivo-conformance-'));
    // The C++ tests' launcher keys its template by the build folder in the same way, in this user's cache
    // folder (the server makes it for this user alone and refuses one that others could change).
    const key = createHash('sha1').update(path.resolve(this.options.build)).digest('hex').slice(0, 12);
    const cacheHome = path.isAbsolute(process.env.XDG_CACHE_HOME || '') ? process.env.XDG_CACHE_HOME : path.join(os.homedir(), '.cache');
    const templateCache = path.join(cacheHome, 'parlivo', `devserver-template-${key}`);
    const serverArguments = ['--port', '0', '--data', this.dataDir, '--template-cache', templateCache, '--test-hooks',
      '--mail-interval', '0', '--redirect-allow', 'http://127.0.0.1:9/', '--sign-ups-per-5-minutes', '0', '--mails-per-hour', '0',
      ...this.extraArguments];
    // The server goes away with this process, even when it is killed.
    const setpriv = '/usr/bin/setpriv';
    this.process = existsSync(setpriv)
      ? spawn(setpriv, ['--pdeathsig', 'TERM', '--', this.options.devserver, ...serverArguments], { stdio: ['ignore', 'pipe', 'pipe'] })
      : spawn(this.options.devserver, serverArguments, { stdio: ['ignore', 'pipe', 'pipe'] });
    this.exited = new Promise((resolve) => this.process.on('exit', resolve));
    const collect = (chunk) => { this.output += chunk.toString(); };
    this.process.stdout.on('data', collect);
    this.process.stderr.on('data', collect);

    const deadline = Date.now() + 120000;
    for (;;) {
      const match = /listening on (\S+)\n/.exec(this.output);
      if (match) {
        this.url = match[1];
        break;
      }
      if (this.process.exitCode !== null || Date.now() > deadline)
        throw new Error(`the devserver did not start:\n${this.output}`);
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
    this.devKey = /dev key: (\S+)/.exec(this.output)[1];
    this.anonKey = readFileSync(path.join(this.dataDir, 'anon_key'), 'utf8').trim();
  }

  async stop() {
    if (this.process && this.process.exitCode === null) {
      this.process.kill('SIGTERM');
      await Promise.race([this.exited, new Promise((resolve) => setTimeout(resolve, 30000))]);
    }
    if (this.dataDir)
      rmSync(this.dataDir, { recursive: true, force: true });
  }

  // The official client for this server; each has its own storage, so clients are sessions of their own.
  client(auth = {}) {
    return loadClient(this.options.modules).createClient(this.url, this.anonKey, {
      auth: { storage: memoryStorage(), persistSession: true, autoRefreshToken: false, detectSessionInUrl: false, ...auth },
    });
  }

  async dev(method, target, body) {
    const response = await fetch(this.url + target, {
      method,
      headers: { Authorization: `Bearer ${this.devKey}`, 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await response.text();
    return { status: response.status, body: text ? JSON.parse(text) : null };
  }

  async outbox(email, kind) {
    const query = new URLSearchParams({ email });
    if (kind)
      query.set('kind', kind);
    const { status, body } = await this.dev('GET', `/_dev/outbox?${query}`);
    assert.equal(status, 200);
    return body;
  }

  async lastMail(email, kind) {
    const mails = await this.outbox(email, kind);
    assert.ok(mails.length > 0, `no ${kind ?? ''} mail to ${email}`);
    return mails[mails.length - 1];
  }

  async insertFeedback(rows) {
    const { status, body } = await this.dev('POST', '/_dev/feedback', rows);
    assert.equal(status, 201, JSON.stringify(body));
    return body;
  }

  // An owner with a confirmed address, signed in on a client of their own.
  async createOwner(email = uniqueEmail(), auth = {}) {
    const client = this.client(auth);
    const signUp = await client.auth.signUp({ email, password });
    assert.equal(signUp.error, null);
    const mail = await this.lastMail(email, 'confirmation');
    const verified = await client.auth.verifyOtp({ type: 'signup', token_hash: mail.token_hash });
    assert.equal(verified.error, null);
    return { client, email, user: verified.data.user, session: verified.data.session };
  }

  // A restaurant of the owner, with tables.
  async createRestaurant(owner, name = 'Conformance Bistro', labels = ['Table 1', 'Table 2', 'Table 3']) {
    const restaurant = await owner.client.from('restaurants').insert({ owner_id: owner.user.id, name }).select().single();
    assert.equal(restaurant.error, null);
    const tables = await owner.client.rpc('create_restaurant_tables_bulk', { p_restaurant_id: restaurant.data.id, p_labels: labels });
    assert.equal(tables.error, null);
    return { ...restaurant.data, tables: tables.data };
  }
}

// Runs the cases of a table, [name, async (context) => …], one after another, and prints one line for each
// and the totals. Returns the number of failures.
export async function runCases(title, cases, context) {
  let failed = 0;
  let number = 0;
  console.log(`# ${title}: ${cases.length} cases`);
  for (const [name, body] of cases) {
    number += 1;
    const started = Date.now();
    try {
      let timer;
      await Promise.race([
        body(context),
        new Promise((_, reject) => { timer = setTimeout(() => reject(new Error('timed out after 60 s')), 60000); }),
      ]).finally(() => clearTimeout(timer));
      console.log(`ok ${number} - ${name} (${Date.now() - started} ms)`);
    } catch (error) {
      failed += 1;
      console.log(`not ok ${number} - ${name}`);
      console.log(String(error && error.stack ? error.stack : error).split('\n').map((line) => `  ${line}`).join('\n'));
    }
  }
  console.log(`${cases.length - failed} passed, ${failed} failed`);
  return failed;
}
