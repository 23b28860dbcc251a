// Each edge function the application calls, through the official client: the e-mail change in three steps, the
// account deletion in two, the issue theme and the weekly summary trigger, and the gateway's refusals.
import assert from 'node:assert/strict';

import { loadClient, password, uniqueEmail } from './harness.mjs';

export const servers = { main: [] };

async function statusOf(result) {
  assert.ok(result.error, 'the call did not fail');
  return { status: result.error.context.status, body: await result.error.context.json() };
}

export const cases = [
  ['the e-mail change in three steps', async ({ main }) => {
    const owner = await main.createOwner();
    const requested = await owner.client.functions.invoke('account-request-email-change', { body: { language: 'de-DE' } });
    assert.equal(requested.error, null);
    assert.equal(requested.data.success, true);
    const first = await main.lastMail(owner.email, 'email_change_request');
    assert.equal(first.language, 'de-DE');
    // The next steps come from links and need no session.
    const newEmail = uniqueEmail('moved');
    const anonymous = main.client();
    const verified = await anonymous.functions.invoke('account-verify-email-change', { body: { token: first.token, newEmail, language: 'fr-FR' } });
    assert.equal(verified.error, null);
    const second = await main.lastMail(newEmail, 'email_change_confirm');
    const completed = await anonymous.functions.invoke('account-complete-email-change', { body: { token: second.token, language: 'fr-FR' } });
    assert.equal(completed.error, null);
    assert.equal(completed.data.email, newEmail);
    assert.equal((await main.client().auth.signInWithPassword({ email: newEmail, password })).error, null);
    const spent = await statusOf(await anonymous.functions.invoke('account-complete-email-change', { body: { token: second.token } }));
    assert.equal(spent.status, 400);
    assert.equal(typeof spent.body.error, 'string');
  }],

  ['an e-mail change to an address in use is refused', async ({ main }) => {
    const owner = await main.createOwner();
    const taken = await main.createOwner();
    assert.equal((await owner.client.functions.invoke('account-request-email-change', { body: { language: 'en-US' } })).error, null);
    const token = (await main.lastMail(owner.email, 'email_change_request')).token;
    const refused = await statusOf(await main.client().functions.invoke('account-verify-email-change',
      { body: { token, newEmail: taken.email, language: 'en-US' } }));
    assert.equal(refused.status, 409);
  }],

  ['the account deletion in two steps', async ({ main }) => {
    const owner = await main.createOwner();
    assert.equal((await owner.client.functions.invoke('account-request-account-deletion', { body: { language: 'it-IT' } })).error, null);
    const mail = await main.lastMail(owner.email, 'account_deletion');
    const deleted = await main.client().functions.invoke('account-complete-account-deletion', { body: { token: mail.token } });
    assert.equal(deleted.error, null);
    assert.equal(deleted.data.deletedUserId, owner.user.id);
    assert.ok((await main.client().auth.signInWithPassword({ email: owner.email, password })).error);
    assert.equal((await statusOf(await main.client().functions.invoke('account-complete-account-deletion', { body: { token: mail.token } }))).status, 400);
  }],

  ['the issue theme: too little evidence, a theme, then the cache', async ({ main }) => {
    const owner = await main.createOwner();
    const restaurant = await main.createRestaurant(owner);
    const request = (fingerprint) => owner.client.functions.invoke('dashboard-issue-theme', {
      body: { restaurantId: restaurant.id, period: 'allTime', category: 'service', fingerprint },
    });
    const thin = await statusOf(await request('allTime|service|0|0'));
    assert.equal(thin.status, 422);
    assert.equal(thin.body.error, 'insufficient_evidence');
    await main.insertFeedback([1, 2, 3].map((i) => ({
      restaurant_id: restaurant.id, rating: 1, comment: `The waiter forgot us, round ${i}`, negative_tags: ['service'],
    })));
    const theme = await request('allTime|service|3|1');
    assert.equal(theme.error, null);
    assert.ok(theme.data.headline.trim().length > 0);
    assert.equal(typeof theme.data.description, 'string');
    assert.equal(theme.data.cached, false);
    const cached = await request('allTime|service|3|1');
    assert.equal(cached.data.cached, true);
    assert.equal(cached.data.headline, theme.data.headline);
    const badPeriod = await statusOf(await owner.client.functions.invoke('dashboard-issue-theme', {
      body: { restaurantId: restaurant.id, period: 'yearly', category: 'service', fingerprint: 'x' },
    }));
    assert.equal(badPeriod.status, 400);
  }],

  ['the weekly summary trigger', async ({ main }) => {
    const owner = await main.createOwner();
    const restaurant = await main.createRestaurant(owner);
    const trigger = () => owner.client.functions.invoke('summary-generate-weekly-trigger', { body: { restaurantId: restaurant.id } });
    const empty = await trigger();
    assert.equal(empty.error, null);
    assert.equal(empty.data.results[0].reason, 'no_feedback_in_period');
    await main.insertFeedback([{ restaurant_id: restaurant.id, rating: 4, comment: 'Good coffee' }]);
    const generated = await trigger();
    assert.equal(generated.data.generatedCount, 1);
    assert.equal(generated.data.results[0].reason, 'generated');
    const again = await trigger();
    assert.equal(again.data.results[0].reason, 'already_generated');
    const summaries = await owner.client.from('ai_summaries').select('period_type, feedback_count').eq('restaurant_id', restaurant.id);
    assert.deepEqual(summaries.data, [{ period_type: 'current_weekly', feedback_count: 1 }]);
  }],

  ['the gateway refuses callers without a session and unknown functions', async (context) => {
    const { FunctionsHttpError } = loadClient(context.main.options.modules);
    const { main } = context;
    const anonymous = await statusOf(await main.client().functions.invoke('account-request-email-change', { body: { language: 'en-US' } }));
    assert.equal(anonymous.status, 401);
    const unknown = await main.client().functions.invoke('no-such-function', { body: {} });
    assert.ok(unknown.error instanceof FunctionsHttpError);
    assert.equal(unknown.error.context.status, 404);
    // A session that ended no longer counts.
    const owner = await main.createOwner();
    const token = owner.session.access_token;
    assert.equal((await owner.client.auth.signOut({ scope: 'local' })).error, null);
    const ended = await fetch(`${main.url}/functions/v1/account-request-account-deletion`, {
      method: 'POST', headers: { apikey: main.anonKey, Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' }, body: '{}',
    });
    assert.equal(ended.status, 401);
  }],
];
