// Every auth flow the application uses, through the official client: sign-up both ways (and again with a known
// address), password sign-in and its errors, refresh and its reuse interval, sign-out scopes, a password change,
// recovery by code and by link, PKCE, user updates and the e-mail change; and the limits of sign-ups and mails.
import assert from 'node:assert/strict';

import { appRedirect, loadClient, memoryStorage, password, uniqueEmail } from './harness.mjs';

export const servers = {
  main: [],
  instant: ['--auto-confirm'],
  // A short reuse interval, so that "after it" is a second away.
  brief: ['--refresh-reuse-interval', '1'],
  // Small budgets of sign-up requests and of mails, so that they run out within a case.
  limited: ['--sign-ups-per-5-minutes', '3', '--mails-per-hour', '2'],
};

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function client(context) {
  return loadClient(context.main.options.modules);
}

// Follows a mailed link to the server and returns where it sends the browser.
async function follow(link) {
  const response = await fetch(link, { redirect: 'manual' });
  assert.equal(response.status, 303);
  return new URL(response.headers.get('location'));
}

function sessionIdOf(session) {
  return JSON.parse(Buffer.from(session.access_token.split('.')[1], 'base64url').toString()).session_id;
}

// An owner signed in twice who changed the password in the first session, which ends the second one.
async function secondSessionEndedByAPasswordChange(main) {
  const owner = await main.createOwner();
  const other = main.client();
  assert.equal((await other.auth.signInWithPassword({ email: owner.email, password })).error, null);
  const otherSession = (await other.auth.getSession()).data.session;
  assert.equal((await owner.client.auth.updateUser({ password: 'changed-secret' })).error, null);
  return { owner, other, otherSession };
}

export const cases = [
  ['sign-up that needs confirmation mails a link and gives no session', async ({ main }) => {
    const email = uniqueEmail();
    const supabase = main.client();
    const { data, error } = await supabase.auth.signUp({
      email, password, options: { emailRedirectTo: `${appRedirect}/verify-email`, data: { name: 'Ada', language: 'de-DE' } },
    });
    assert.equal(error, null);
    assert.equal(data.session, null);
    assert.equal(data.user.email, email);
    assert.equal(data.user.identities.length, 1);
    assert.equal(data.user.user_metadata.name, 'Ada');
    const mail = await main.lastMail(email, 'confirmation');
    assert.ok(mail.link.startsWith(`${main.url}/auth/v1/verify?`));
    const signIn = await supabase.auth.signInWithPassword({ email, password });
    assert.equal(signIn.error.code, 'email_not_confirmed');
    const verified = await supabase.auth.verifyOtp({ type: 'signup', email, token: mail.otp });
    assert.equal(verified.error, null);
    assert.equal(verified.data.user.id, data.user.id);
    assert.ok(verified.data.session.access_token);
  }],

  ['a confirmed address signs up like a new one: a made-up user, no mail', async ({ main }) => {
    const owner = await main.createOwner();
    const mails = (await main.outbox(owner.email)).length;
    const { data, error } = await main.client().auth.signUp({ email: owner.email, password: 'another-secret' });
    assert.equal(error, null);
    assert.equal(data.session, null);
    assert.notEqual(data.user.id, owner.user.id);
    assert.deepEqual(data.user.identities, []);
    assert.equal((await main.outbox(owner.email)).length, mails);
    const signIn = await main.client().auth.signInWithPassword({ email: owner.email, password: 'another-secret' });
    assert.equal(signIn.error.code, 'invalid_credentials');
  }],

  ['an unconfirmed address signing up again gets its own user and a new mail', async ({ main }) => {
    const email = uniqueEmail();
    const first = await main.client().auth.signUp({ email, password, options: { data: { name: 'First' } } });
    assert.equal(first.error, null);
    const again = await main.client().auth.signUp({ email, password: 'taken-over', options: { data: { name: 'Second' } } });
    assert.equal(again.error, null);
    assert.equal(again.data.session, null);
    assert.equal(again.data.user.id, first.data.user.id);
    assert.equal(again.data.user.user_metadata.name, 'First');
    const mails = await main.outbox(email, 'confirmation');
    assert.equal(mails.length, 2);
    // Only the newest link counts, and it opens the account with what its own sign-up gave: nothing of the earlier one.
    assert.equal((await main.client().auth.verifyOtp({ type: 'signup', token_hash: mails[0].token_hash })).error.code, 'otp_expired');
    const verified = await main.client().auth.verifyOtp({ type: 'signup', token_hash: mails[1].token_hash });
    assert.equal(verified.error, null);
    assert.equal(verified.data.user.user_metadata.name, 'Second');
    assert.equal((await main.client().auth.signInWithPassword({ email, password })).error.code, 'invalid_credentials');
    assert.equal((await main.client().auth.signInWithPassword({ email, password: 'taken-over' })).error, null);
  }],

  ['a sign-up of a taken address answers with the fields and forms of a new one', async ({ main }) => {
    const owner = await main.createOwner();
    const taken = await main.client().auth.signUp({ email: owner.email, password: 'another-secret', options: { data: { name: 'X' } } });
    const fresh = await main.client().auth.signUp({ email: uniqueEmail(), password: 'another-secret', options: { data: { name: 'X' } } });
    assert.equal(taken.error, null);
    assert.equal(fresh.error, null);
    assert.deepEqual(Object.keys(taken.data.user).sort(), Object.keys(fresh.data.user).sort());
    for (const key of ['aud', 'role', 'phone', 'app_metadata', 'user_metadata', 'is_anonymous'])
      assert.deepEqual(taken.data.user[key], fresh.data.user[key], key);
    // PostgreSQL writes the fraction of a second without its trailing zeros: the number of digits varies.
    const form = (text) => text.replace(/(\.\d{1,6})?\+00:00$/, '.0+00:00').replace(/\d/g, '0');
    for (const key of ['created_at', 'updated_at', 'confirmation_sent_at'])
      assert.equal(form(taken.data.user[key]), form(fresh.data.user[key]), key);
  }],

  ['sign-ups and their mails are limited, with the hosted error codes', async ({ limited }) => {
    const signUp = (email) => limited.client().auth.signUp({ email, password });
    assert.equal((await signUp(uniqueEmail())).error, null);
    assert.equal((await signUp(uniqueEmail())).error, null);
    const noMail = uniqueEmail();
    const mails = await signUp(noMail);
    assert.equal(mails.error.status, 429);
    assert.equal(mails.error.code, 'over_email_send_rate_limit');
    assert.equal((await limited.outbox(noMail)).length, 0);
    const requests = await signUp(uniqueEmail());
    assert.equal(requests.error.status, 429);
    assert.equal(requests.error.code, 'over_request_rate_limit');
  }],

  ['sign-up without confirmation gives a session; a taken address is then refused', async ({ instant }) => {
    const email = uniqueEmail();
    const supabase = instant.client();
    const { data, error } = await supabase.auth.signUp({ email, password });
    assert.equal(error, null);
    assert.ok(data.session.access_token);
    assert.equal((await supabase.auth.getUser()).data.user.email, email);
    const again = await instant.client().auth.signUp({ email, password });
    assert.equal(again.error.status, 422);
    assert.equal(again.error.code, 'user_already_exists');
    assert.equal(again.error.message, 'User already registered');
  }],

  ['a weak password reads as the weak-password error', async (context) => {
    const { isAuthWeakPasswordError } = client(context);
    const { error } = await context.main.client().auth.signUp({ email: uniqueEmail(), password: '12345' });
    assert.ok(isAuthWeakPasswordError(error), String(error));
    assert.equal(error.code, 'weak_password');
    assert.equal(error.status, 422);
    assert.deepEqual(error.reasons, ['length']);
    const owner = await context.main.createOwner();
    const update = await owner.client.auth.updateUser({ password: '123' });
    assert.ok(isAuthWeakPasswordError(update.error), String(update.error));
  }],

  ['failures carry their codes', async (context) => {
    const { isAuthApiError } = client(context);
    const { main } = context;
    const owner = await main.createOwner();
    const wrong = await main.client().auth.signInWithPassword({ email: owner.email, password: 'wrong-one' });
    assert.ok(isAuthApiError(wrong.error));
    assert.equal(wrong.error.status, 400);
    assert.equal(wrong.error.code, 'invalid_credentials');
    assert.equal(wrong.error.message, 'Invalid login credentials');
    const badAddress = await main.client().auth.signUp({ email: 'not-an-address', password });
    assert.equal(badAddress.error.code, 'validation_failed');
    const used = await main.client().auth.verifyOtp({ type: 'signup', token_hash: 'deadbeef' });
    assert.equal(used.error.status, 403);
    assert.equal(used.error.code, 'otp_expired');
    const same = await owner.client.auth.updateUser({ password });
    assert.equal(same.error.code, 'same_password');
  }],

  ['refresh rotates the token and keeps the session', async ({ main }) => {
    const owner = await main.createOwner();
    const { data, error } = await owner.client.auth.refreshSession();
    assert.equal(error, null);
    assert.notEqual(data.session.refresh_token, owner.session.refresh_token);
    assert.equal(sessionIdOf(data.session), sessionIdOf(owner.session));
    assert.equal((await owner.client.auth.getUser()).data.user.id, owner.user.id);
    const unknown = await main.client().auth.refreshSession({ refresh_token: 'not-a-token' });
    assert.equal(unknown.error.code, 'refresh_token_not_found');
  }],

  ['a refresh repeated within the reuse interval gets the tokens in use', async ({ main }) => {
    const owner = await main.createOwner();
    const first = owner.session.refresh_token;
    const rotated = await main.client().auth.refreshSession({ refresh_token: first });
    assert.equal(rotated.error, null);
    const repeated = await main.client().auth.refreshSession({ refresh_token: first });
    assert.equal(repeated.error, null);
    assert.equal(repeated.data.session.refresh_token, rotated.data.session.refresh_token);
    assert.equal(sessionIdOf(repeated.data.session), sessionIdOf(owner.session));
    // The token in use goes on working.
    const next = await main.client().auth.refreshSession({ refresh_token: rotated.data.session.refresh_token });
    assert.equal(next.error, null);
  }],

  ['a rotated token used after the reuse interval revokes the whole family', async ({ brief }) => {
    const owner = await brief.createOwner();
    const first = owner.session.refresh_token;
    const rotated = await brief.client().auth.refreshSession({ refresh_token: first });
    assert.equal(rotated.error, null);
    await sleep(1500);
    const late = await brief.client().auth.refreshSession({ refresh_token: first });
    assert.equal(late.error.code, 'refresh_token_already_used');
    const current = await brief.client().auth.refreshSession({ refresh_token: rotated.data.session.refresh_token });
    assert.equal(current.error.code, 'refresh_token_already_used');
  }],

  ['a password change signs out every other session of the user', async (context) => {
    const { isAuthSessionMissingError } = client(context);
    const { main } = context;
    const { owner, otherSession } = await secondSessionEndedByAPasswordChange(main);
    const refreshed = await main.client().auth.refreshSession({ refresh_token: otherSession.refresh_token });
    assert.ok(refreshed.error, 'the other session could still refresh');
    const user = await main.client().auth.getUser(otherSession.access_token);
    assert.ok(isAuthSessionMissingError(user.error), String(user.error));
    // The session that changed it stays.
    assert.equal((await owner.client.auth.getUser()).data.user.id, owner.user.id);
    assert.equal((await owner.client.auth.refreshSession()).error, null);
    assert.equal((await main.client().auth.signInWithPassword({ email: owner.email, password: 'changed-secret' })).error, null);
  }],

  ['the token of a session that ended signs out nobody', async (context) => {
    const { isAuthSessionMissingError } = client(context);
    const { main } = context;
    const { owner, other, otherSession } = await secondSessionEndedByAPasswordChange(main);
    // The sign-out call is refused as GET /user refuses the token (session_not_found, which the client reads as a
    // missing session), whatever the scope, and the session that changed the password lives on.
    for (const scope of ['others', 'global', 'local']) {
      const { error } = await other.auth.admin.signOut(otherSession.access_token, scope);
      assert.ok(isAuthSessionMissingError(error), `scope ${scope}: ${error}`);
    }
    assert.ok(isAuthSessionMissingError((await other.auth.signOut({ scope: 'global' })).error));
    assert.equal((await owner.client.auth.getUser()).data.user.id, owner.user.id);
    assert.equal((await owner.client.auth.refreshSession()).error, null);
  }],

  ['sign-out scopes: local, others, global', async ({ main }) => {
    const owner = await main.createOwner();
    const sign = async () => {
      const supabase = main.client();
      assert.equal((await supabase.auth.signInWithPassword({ email: owner.email, password })).error, null);
      return supabase;
    };
    const [a, b, c] = [await sign(), await sign(), await sign()];
    const alive = async (supabase, session) => !(await supabase.auth.getUser(session.access_token)).error;
    const sessions = await Promise.all([a, b, c, owner.client].map(async (s) => (await s.auth.getSession()).data.session));

    assert.equal((await a.auth.signOut({ scope: 'local' })).error, null);
    assert.equal((await a.auth.getSession()).data.session, null);
    assert.equal(await alive(main.client(), sessions[0]), false);
    assert.equal(await alive(b, sessions[1]), true);

    assert.equal((await b.auth.signOut({ scope: 'others' })).error, null);
    assert.equal(await alive(b, sessions[1]), true);
    assert.equal(await alive(b, sessions[2]), false);
    assert.equal(await alive(b, sessions[3]), false);

    const d = await sign();
    assert.equal((await d.auth.signOut({ scope: 'global' })).error, null);
    assert.equal(await alive(main.client(), sessions[1]), false);
    assert.equal((await main.client().auth.refreshSession({ refresh_token: sessions[1].refresh_token })).error.code,
      'refresh_token_not_found');
  }],

  ['recovery by the mailed code', async ({ main }) => {
    const owner = await main.createOwner();
    const supabase = main.client();
    assert.equal((await supabase.auth.resetPasswordForEmail(owner.email, { redirectTo: `${appRedirect}/password-reset/update` })).error, null);
    // Unknown addresses are answered alike.
    assert.equal((await supabase.auth.resetPasswordForEmail(uniqueEmail())).error, null);
    const mail = await main.lastMail(owner.email, 'recovery');
    const events = [];
    supabase.auth.onAuthStateChange((event) => events.push(event));
    const verified = await supabase.auth.verifyOtp({ type: 'recovery', email: owner.email, token: mail.otp });
    assert.equal(verified.error, null);
    assert.ok(events.includes('PASSWORD_RECOVERY'), events.join(','));
    assert.equal((await supabase.auth.updateUser({ password: 'recovered-secret' })).error, null);
    assert.equal((await main.client().auth.signInWithPassword({ email: owner.email, password: 'recovered-secret' })).error, null);
  }],

  ['recovery by the mailed link, with PKCE', async ({ main }) => {
    const owner = await main.createOwner();
    const supabase = main.client({ flowType: 'pkce' });
    assert.equal((await supabase.auth.resetPasswordForEmail(owner.email, { redirectTo: `${appRedirect}/password-reset/update` })).error, null);
    const mail = await main.lastMail(owner.email, 'recovery');
    // The reset page's own link carries the token hash …
    const page = new URL(mail.link);
    assert.equal(page.pathname, '/app/password-reset/update');
    assert.equal(page.searchParams.get('type'), 'recovery');
    assert.equal(page.searchParams.get('token_hash'), mail.token_hash);
    // … and the server's link hands out a code for the verifier this client keeps.
    const target = await follow(`${main.url}/auth/v1/verify?token=${mail.token_hash}&type=recovery&redirect_to=${encodeURIComponent(`${appRedirect}/password-reset/update`)}`);
    assert.equal(target.pathname, '/app/password-reset/update');
    const code = target.searchParams.get('code');
    assert.ok(code);
    const exchanged = await supabase.auth.exchangeCodeForSession(code);
    assert.equal(exchanged.error, null);
    assert.equal(exchanged.data.user.id, owner.user.id);
    assert.ok((await supabase.auth.exchangeCodeForSession(code)).error);
  }],

  ['sign-up confirmed by the mailed link, with PKCE', async ({ main }) => {
    const email = uniqueEmail();
    const supabase = main.client({ flowType: 'pkce' });
    const { error } = await supabase.auth.signUp({ email, password, options: { emailRedirectTo: `${appRedirect}/verify-email` } });
    assert.equal(error, null);
    const mail = await main.lastMail(email, 'confirmation');
    assert.ok(mail.token_hash.startsWith('pkce_'));
    const target = await follow(mail.link);
    const exchanged = await supabase.auth.exchangeCodeForSession(target.searchParams.get('code'));
    assert.equal(exchanged.error, null);
    assert.equal(exchanged.data.session.user.email, email);
    assert.ok(exchanged.data.user.email_confirmed_at);
    // A link used once is spent.
    const again = await follow(mail.link);
    assert.equal(new URLSearchParams(again.hash.slice(1)).get('error_code'), 'otp_expired');
  }],

  ['a wrong verifier does not get the session', async ({ main }) => {
    const email = uniqueEmail();
    const supabase = main.client({ flowType: 'pkce' });
    assert.equal((await supabase.auth.signUp({ email, password, options: { emailRedirectTo: `${appRedirect}/verify-email` } })).error, null);
    const target = await follow((await main.lastMail(email, 'confirmation')).link);
    const storage = memoryStorage();
    storage.setItem('stranger-code-verifier', 'a-verifier-of-someone-else-0123456789-0123456789-0123456789');
    const stranger = main.client({ flowType: 'pkce', storage, storageKey: 'stranger' });
    const stolen = await stranger.auth.exchangeCodeForSession(target.searchParams.get('code'));
    assert.equal(stolen.error.code, 'bad_code_verifier');
    assert.equal(stolen.data.session, null);
    // The owner's own client still gets it.
    assert.equal((await supabase.auth.exchangeCodeForSession(target.searchParams.get('code'))).error, null);
  }],

  ['a user update merges the data key by key', async ({ main }) => {
    const owner = await main.createOwner();
    assert.equal((await owner.client.auth.updateUser({ data: { name: 'Bo', language: 'en-US' } })).error, null);
    const { data, error } = await owner.client.auth.updateUser({ data: { name: null, city: 'Graz' } });
    assert.equal(error, null);
    assert.deepEqual(data.user.user_metadata, { language: 'en-US', city: 'Graz' });
    assert.deepEqual((await owner.client.auth.getUser()).data.user.user_metadata, { language: 'en-US', city: 'Graz' });
  }],

  ['an e-mail change needs the confirmation of both addresses', async ({ main }) => {
    const owner = await main.createOwner();
    const newEmail = uniqueEmail('moved');
    const { data, error } = await owner.client.auth.updateUser({ email: newEmail }, { emailRedirectTo: `${appRedirect}/settings` });
    assert.equal(error, null);
    assert.equal(data.user.new_email, newEmail);
    assert.equal(data.user.email, owner.email);
    const toCurrent = await main.lastMail(owner.email, 'email_change');
    const toNew = await main.lastMail(newEmail, 'email_change');
    // The first confirmation is taken, but changes nothing yet.
    const first = await main.client().auth.verifyOtp({ type: 'email_change', email: newEmail, token: toNew.otp });
    assert.equal(first.error, null);
    assert.equal(first.data.session, null);
    assert.equal((await owner.client.auth.getUser()).data.user.email, owner.email);
    assert.ok((await main.client().auth.signInWithPassword({ email: newEmail, password })).error);
    // The second one, by its link, completes it.
    const target = await follow(toCurrent.link);
    assert.ok(new URLSearchParams(target.hash.slice(1)).get('access_token'));
    assert.equal((await owner.client.auth.getUser()).data.user.email, newEmail);
    assert.equal((await main.client().auth.signInWithPassword({ email: newEmail, password })).error, null);
    assert.ok((await main.client().auth.signInWithPassword({ email: owner.email, password })).error);
  }],

  ['wrong codes for one address of an e-mail change end the whole change', async ({ main }) => {
    const owner = await main.createOwner();
    const newEmail = uniqueEmail('moved');
    assert.equal((await owner.client.auth.updateUser({ email: newEmail })).error, null);
    const toCurrent = await main.lastMail(owner.email, 'email_change');
    const toNew = await main.lastMail(newEmail, 'email_change');
    for (let i = 0; i < 5; i += 1) {
      const wrong = String((Number(toCurrent.otp) + 1 + i) % 1000000).padStart(6, '0');
      const { error } = await main.client().auth.verifyOtp({ type: 'email_change', email: owner.email, token: wrong });
      assert.equal(error.code, 'otp_expired');
    }
    // The new address's half alone changes nothing, nor does the current one's right code after the lockout.
    const other = await main.client().auth.verifyOtp({ type: 'email_change', email: newEmail, token: toNew.otp });
    assert.equal(other.error.code, 'otp_expired');
    const late = await main.client().auth.verifyOtp({ type: 'email_change', email: owner.email, token: toCurrent.otp });
    assert.equal(late.error.code, 'otp_expired');
    const { data } = await owner.client.auth.getUser();
    assert.equal(data.user.email, owner.email);
    assert.equal(data.user.new_email, undefined);
    assert.ok((await main.client().auth.signInWithPassword({ email: newEmail, password })).error);
  }],

  ['the sign-up mail is sent again on request', async ({ main }) => {
    const email = uniqueEmail();
    assert.equal((await main.client().auth.signUp({ email, password })).error, null);
    assert.equal((await main.client().auth.resend({ type: 'signup', email, options: { emailRedirectTo: `${appRedirect}/verify-email` } })).error, null);
    const mails = await main.outbox(email, 'confirmation');
    assert.equal(mails.length, 2);
    assert.equal(mails[1].redirect_to, `${appRedirect}/verify-email`);
    assert.equal((await main.client().auth.verifyOtp({ type: 'signup', token_hash: mails[1].token_hash })).error, null);
  }],
];
