// Owners are kept apart: through the official client, an owner reads, changes and deletes nothing of another
// owner's restaurants, tables, designs, settings, feedback or summaries, by table, RPC or function, and a caller
// without a session reads only the public tables.
import assert from 'node:assert/strict';

export const servers = { main: [] };

let pair = null;
async function owners(main) {
  if (pair)
    return pair;
  const a = await main.createOwner();
  const b = await main.createOwner();
  const restaurant = await main.createRestaurant(a, "A's place", ['A1', 'A2']);
  await main.insertFeedback([1, 1, 1].map(() => ({ restaurant_id: restaurant.id, rating: 1, comment: 'Slow waiter', negative_tags: ['service'] })));
  const settings = await a.client.from('user_settings').upsert({ user_id: a.user.id, selected_restaurant_id: restaurant.id });
  assert.equal(settings.error, null);
  const design = await a.client.rpc('upsert_restaurant_qr_design', {
    p_restaurant_id: restaurant.id, p_design_id: null, p_name: 'A design', p_design: {}, p_is_default: true,
  });
  assert.equal(design.error, null);
  pair = { a, b, restaurant, design: design.data };
  return pair;
}

export const cases = [
  ['another owner reads none of the rows', async ({ main }) => {
    const { b } = await owners(main);
    for (const table of ['restaurants', 'restaurant_tables', 'restaurant_qr_designs', 'restaurant_feedback_filter_presets', 'feedbacks',
      'ai_summaries', 'user_settings']) {
      const { data, error, count } = await b.client.from(table).select('*', { count: 'exact' });
      assert.equal(error, null, table);
      assert.deepEqual(data, [], table);
      assert.equal(count, 0, table);
    }
  }],

  ['another owner changes and deletes nothing', async ({ main }) => {
    const { a, b, restaurant } = await owners(main);
    const renamed = await b.client.from('restaurants').update({ name: 'Mine now' }).eq('id', restaurant.id).select();
    assert.equal(renamed.error, null);
    assert.deepEqual(renamed.data, []);
    const removed = await b.client.from('restaurant_tables').delete().eq('restaurant_id', restaurant.id).select();
    assert.deepEqual(removed.data, []);
    const feedback = await b.client.from('feedbacks').delete().eq('restaurant_id', restaurant.id).select();
    assert.deepEqual(feedback.data, []);
    const added = await b.client.from('restaurant_tables').insert({ restaurant_id: restaurant.id, label: 'Intruder' });
    assert.equal(added.status, 403);
    assert.equal(added.error.code, '42501');
    const moved = await b.client.from('restaurants').insert({ owner_id: a.user.id, name: 'For A' });
    assert.equal(moved.error.code, '42501');
    const selected = await b.client.from('user_settings').upsert({ user_id: b.user.id, selected_restaurant_id: restaurant.id });
    assert.equal(selected.error.code, '42501');
    const mine = await a.client.from('restaurants').select('name').eq('id', restaurant.id);
    assert.equal(mine.data[0].name, "A's place");
    assert.equal((await a.client.from('restaurant_tables').select('id').eq('restaurant_id', restaurant.id)).data.length, 2);
    assert.equal((await a.client.from('feedbacks').select('id').eq('restaurant_id', restaurant.id)).data.length, 3);
  }],

  ["another owner's calls reach nothing", async ({ main }) => {
    const { b, restaurant, design } = await owners(main);
    const page = await b.client.rpc('feedback_feed_page', { p_restaurant_id: restaurant.id });
    assert.equal(page.error, null);
    assert.deepEqual(page.data, []);
    const bulk = await b.client.rpc('create_restaurant_tables_bulk', { p_restaurant_id: restaurant.id, p_labels: ['X'] });
    assert.equal(bulk.error.code, '42501');
    const designed = await b.client.rpc('upsert_restaurant_qr_design', {
      p_restaurant_id: restaurant.id, p_design_id: design.id, p_name: 'Taken', p_design: {}, p_is_default: true,
    });
    assert.equal(designed.error.code, '42501');
    const undesigned = await b.client.rpc('delete_restaurant_qr_design', { p_restaurant_id: restaurant.id, p_design_id: design.id });
    assert.equal(undesigned.error.code, '42501');
    const deleted = await b.client.rpc('delete_restaurant_with_billing_reconcile', { p_restaurant_id: restaurant.id });
    assert.equal(deleted.error.code, 'P0001');
    for (const name of ['dashboard-issue-theme', 'summary-generate-weekly-trigger']) {
      const called = await b.client.functions.invoke(name, {
        body: { restaurantId: restaurant.id, period: 'allTime', category: 'service', fingerprint: 'x' },
      });
      assert.equal(called.error.context.status, 404, name);
    }
  }],

  ['a caller without a session reads only the public tables', async ({ main }) => {
    const { restaurant } = await owners(main);
    const anonymous = main.client();
    for (const table of ['restaurants', 'restaurant_tables', 'feedbacks', 'user_settings']) {
      const { error, status } = await anonymous.from(table).select('*').limit(1);
      assert.equal(status, 401, table);
      assert.equal(error.code, '42501', table);
    }
    assert.equal((await anonymous.rpc('feedback_feed_page', { p_restaurant_id: restaurant.id })).error.code, '42501');
    assert.equal((await anonymous.from('app_urls').select('key')).error, null);
    assert.equal((await anonymous.from('restaurants').update({ name: 'x' }).eq('id', restaurant.id)).status, 401);
  }],
];
