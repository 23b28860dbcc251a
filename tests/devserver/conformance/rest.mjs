// The REST features the application uses, through the official client: each filter, order, range, counts,
// single and maybe-single on 0, 1 and 2 rows, insert, upsert, update and delete with their representation,
// each RPC, and the error bodies.
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';

import { uniqueEmail } from './harness.mjs';

export const servers = { main: [] };

// One owner with a restaurant, three tables and six feedback rows, made once for the cases that only read.
let shared = null;
async function fixture(main) {
  if (shared)
    return shared;
  const owner = await main.createOwner(uniqueEmail('rest'));
  const restaurant = await main.createRestaurant(owner, 'Reading Room');
  const [t1, t2] = restaurant.tables;
  const at = (minutes) => new Date(Date.UTC(2024, 0, 1, 12, minutes)).toISOString();
  const rows = await main.insertFeedback([
    { restaurant_id: restaurant.id, table_id: t1.id, rating: 5, comment: 'Great pasta, 100% recommended', tags: ['food'], created_at: at(0) },
    { restaurant_id: restaurant.id, table_id: t1.id, rating: 4, comment: 'Nice (and quiet), thanks', created_at: at(1) },
    { restaurant_id: restaurant.id, table_id: t2.id, rating: 3, comment: null, created_at: at(2) },
    { restaurant_id: restaurant.id, table_id: t2.id, rating: 2, comment: 'The WAITER was slow', negative_tags: ['service'], created_at: at(3) },
    { restaurant_id: restaurant.id, table_id: null, rating: 1, comment: 'cold soup', negative_tags: ['food'], created_at: at(4) },
    { restaurant_id: restaurant.id, table_id: null, rating: 5, comment: 'Lovely "terrace"', created_at: at(5) },
  ]);
  shared = { owner, restaurant, rows, db: owner.client };
  return shared;
}

// The ratings of the fixture's rows that a query built on `base` returns, in the order returned.
async function ratings(query) {
  const { data, error } = await query;
  assert.equal(error, null);
  return data.map((row) => row.rating);
}

export const cases = [
  ['each filter', async ({ main }) => {
    const { db, restaurant } = await fixture(main);
    const f = () => db.from('feedbacks').select('rating').eq('restaurant_id', restaurant.id).order('created_at');
    assert.deepEqual(await ratings(f().eq('rating', 5)), [5, 5]);
    assert.deepEqual(await ratings(f().neq('rating', 5)), [4, 3, 2, 1]);
    assert.deepEqual(await ratings(f().gt('rating', 3)), [5, 4, 5]);
    assert.deepEqual(await ratings(f().gte('rating', 3)), [5, 4, 3, 5]);
    assert.deepEqual(await ratings(f().lt('rating', 3)), [2, 1]);
    assert.deepEqual(await ratings(f().lte('rating', 2)), [2, 1]);
    assert.deepEqual(await ratings(f().like('comment', '%pasta%')), [5]);
    assert.deepEqual(await ratings(f().like('comment', '%100\\%%')), [5]);
    assert.deepEqual(await ratings(f().ilike('comment', '%waiter%')), [2]);
    assert.deepEqual(await ratings(f().in('rating', [1, 3])), [3, 1]);
    assert.deepEqual(await ratings(f().in('comment', ['Nice (and quiet), thanks', 'cold soup'])), [4, 1]);
    assert.deepEqual(await ratings(f().is('comment', null)), [3]);
    assert.deepEqual(await ratings(f().is('table_id', null)), [1, 5]);
    assert.deepEqual(await ratings(f().not('table_id', 'is', null)), [5, 4, 3, 2]);
    assert.deepEqual(await ratings(f().not('rating', 'in', '(1,2,3)')), [5, 4, 5]);
    assert.deepEqual(await ratings(f().or('rating.eq.1,comment.ilike.*terrace*')), [1, 5]);
    assert.deepEqual(await ratings(f().or('rating.lt.2,and(rating.gt.3,table_id.is.null)')), [1, 5]);
    assert.deepEqual(await ratings(f().match({ rating: 2, table_id: restaurant.tables[1].id })), [2]);
    assert.deepEqual(await ratings(f().gte('created_at', '2024-01-01T12:04:00Z')), [1, 5]);
    assert.deepEqual(await ratings(f().filter('rating', 'eq', 4)), [4]);
  }],

  ['order, range and limit', async ({ main }) => {
    const { db, restaurant } = await fixture(main);
    const base = () => db.from('feedbacks').select('rating, comment').eq('restaurant_id', restaurant.id);
    assert.deepEqual(await ratings(base().order('rating', { ascending: false }).order('created_at')), [5, 5, 4, 3, 2, 1]);
    assert.deepEqual(await ratings(base().order('created_at', { ascending: false }).range(1, 3)), [1, 2, 3]);
    assert.deepEqual(await ratings(base().order('created_at').limit(2)), [5, 4]);
    const nullsFirst = await base().order('comment', { ascending: true, nullsFirst: true }).limit(1);
    assert.equal(nullsFirst.data[0].comment, null);
    const nullsLast = await base().order('comment', { ascending: false, nullsFirst: false });
    assert.equal(nullsLast.data[nullsLast.data.length - 1].comment, null);
    const aliased = await db.from('feedbacks').select('stars:rating').eq('restaurant_id', restaurant.id).order('created_at').limit(1);
    assert.deepEqual(aliased.data, [{ stars: 5 }]);
  }],

  ['counts: exact with rows, with a range, and without rows', async ({ main }) => {
    const { db, restaurant } = await fixture(main);
    const all = await db.from('feedbacks').select('id', { count: 'exact' }).eq('restaurant_id', restaurant.id).range(0, 1);
    assert.equal(all.error, null);
    assert.equal(all.count, 6);
    assert.equal(all.data.length, 2);
    const head = await db.from('feedbacks').select('*', { count: 'exact', head: true }).eq('restaurant_id', restaurant.id).lte('rating', 2);
    assert.equal(head.error, null);
    assert.equal(head.count, 2);
    assert.equal(head.data, null);
    const none = await db.from('feedbacks').select('id', { count: 'exact' }).eq('restaurant_id', restaurant.id).eq('rating', 0);
    assert.equal(none.count, 0);
    assert.deepEqual(none.data, []);
  }],

  ['single and maybe-single on 0, 1 and 2 rows', async ({ main }) => {
    const { db, restaurant } = await fixture(main);
    const q = (rating) => db.from('feedbacks').select('rating').eq('restaurant_id', restaurant.id).eq('rating', rating);
    assert.deepEqual((await q(4).single()).data, { rating: 4 });
    assert.deepEqual((await q(4).maybeSingle()).data, { rating: 4 });

    const none = await q(0).single();
    assert.equal(none.status, 406);
    assert.equal(none.error.code, 'PGRST116');
    assert.equal(none.error.message, 'JSON object requested, multiple (or no) rows returned');
    assert.equal(none.error.details, 'The result contains 0 rows');
    const two = await q(5).single();
    assert.equal(two.status, 406);
    assert.equal(two.error.code, 'PGRST116');
    assert.equal(two.error.message, 'JSON object requested, multiple (or no) rows returned');
    assert.equal(two.error.details, 'The result contains 2 rows');

    const maybeNone = await q(0).maybeSingle();
    assert.equal(maybeNone.error, null);
    assert.equal(maybeNone.data, null);
    const maybeTwo = await q(5).maybeSingle();
    assert.equal(maybeTwo.error.code, 'PGRST116');

    // Writes ask the server for one object: no row is no error for maybe-single, two rows change nothing.
    const missing = await db.from('restaurant_tables').update({ label: 'Nowhere' }).eq('id', '00000000-0000-4000-8000-000000000000')
      .select().maybeSingle();
    assert.equal(missing.error, null);
    assert.equal(missing.data, null);
    const ambiguous = await db.from('restaurant_tables').update({ label: 'Same' }).eq('restaurant_id', restaurant.id).select().single();
    assert.equal(ambiguous.status, 406);
    assert.equal(ambiguous.error.details, `The result contains ${restaurant.tables.length} rows`);
    const labels = await db.from('restaurant_tables').select('label').eq('restaurant_id', restaurant.id).order('created_at');
    assert.deepEqual(labels.data.map((row) => row.label), restaurant.tables.map((table) => table.label));
  }],

  ['insert one row and several, with and without representation', async ({ main }) => {
    const owner = await main.createOwner();
    const restaurant = await main.createRestaurant(owner, 'Inserts', []);
    const db = owner.client;
    const one = await db.from('restaurant_tables').insert({ restaurant_id: restaurant.id, label: 'Bar 1' }).select().single();
    assert.equal(one.error, null);
    assert.equal(one.status, 201);
    assert.equal(one.data.label, 'Bar 1');
    assert.match(one.data.qr_code_token, /^[0-9a-f-]{36}$/);
    // Objects with different keys: the client names the columns (each in quotes), and a key an object lacks is
    // null there.
    const several = await db.from('restaurants')
      .insert([{ owner_id: owner.user.id, name: 'Second', logo_url: 'https://example.test/logo.png' }, { owner_id: owner.user.id, name: 'Third' }])
      .select('name, logo_url');
    assert.equal(several.error, null, JSON.stringify(several.error));
    assert.deepEqual(several.data, [{ name: 'Second', logo_url: 'https://example.test/logo.png' }, { name: 'Third', logo_url: null }]);
    const nulls = await db.from('restaurant_feedback_filter_presets')
      .insert([{ restaurant_id: restaurant.id, name: 'A', filters: { rating: 5 } }, { restaurant_id: restaurant.id, name: 'B' }])
      .select('name, filters');
    assert.equal(nulls.error.code, '23502', JSON.stringify(nulls.error));
    const minimal = await db.from('restaurant_tables').insert({ restaurant_id: restaurant.id, label: 'Bar 4' });
    assert.equal(minimal.error, null);
    assert.equal(minimal.status, 201);
    assert.equal(minimal.data, null);
    const counted = await db.from('restaurant_tables').insert([{ restaurant_id: restaurant.id, label: 'Bar 5' }, { restaurant_id: restaurant.id, label: 'Bar 6' }],
      { count: 'exact' });
    assert.equal(counted.error, null);
    assert.equal(counted.count, 2);
    const countedRows = await db.from('restaurant_tables').insert({ restaurant_id: restaurant.id, label: 'Bar 7' }, { count: 'exact' }).select('label');
    assert.equal(countedRows.count, 1);
    assert.deepEqual(countedRows.data, [{ label: 'Bar 7' }]);
  }],

  ['upsert merges or ignores duplicates', async ({ main }) => {
    const owner = await main.createOwner();
    const db = owner.client;
    const first = await db.from('user_settings').upsert({ user_id: owner.user.id, language: 'de-DE' }, { onConflict: 'user_id' }).select().single();
    assert.equal(first.error, null);
    assert.equal(first.status, 201);
    assert.equal(first.data.language, 'de-DE');
    assert.equal(first.data.weekly_summary_weekday, 'monday');
    const merged = await db.from('user_settings').upsert({ user_id: owner.user.id, language: 'fr-FR' }, { onConflict: 'user_id' }).select().single();
    assert.equal(merged.error, null);
    assert.equal(merged.status, 200);
    assert.equal(merged.data.language, 'fr-FR');
    const ignored = await db.from('user_settings').upsert({ user_id: owner.user.id, language: 'it-IT' }, { onConflict: 'user_id', ignoreDuplicates: true })
      .select();
    assert.equal(ignored.error, null);
    assert.deepEqual(ignored.data, []);
    assert.equal((await db.from('user_settings').select('language').single()).data.language, 'fr-FR');
    const restaurant = await main.createRestaurant(owner, 'Upserts', ['T1']);
    const fresh = randomUUID();
    const bulk = await db.from('restaurant_tables')
      .upsert([{ id: restaurant.tables[0].id, restaurant_id: restaurant.id, label: 'Renamed', qr_code_token: restaurant.tables[0].qr_code_token },
        { id: fresh, restaurant_id: restaurant.id, label: 'T2', qr_code_token: randomUUID() }])
      .select('id, label');
    assert.equal(bulk.error, null, JSON.stringify(bulk.error));
    assert.equal(bulk.status, 201);
    assert.deepEqual(bulk.data.map((row) => row.label).sort(), ['Renamed', 'T2']);
    assert.ok(bulk.data.some((row) => row.id === fresh));
  }],

  ['update and delete name their rows, with representation and counts', async ({ main }) => {
    const owner = await main.createOwner();
    const restaurant = await main.createRestaurant(owner, 'Changes', ['A', 'B', 'C']);
    const db = owner.client;
    const renamed = await db.from('restaurant_tables').update({ label: 'A+' }).eq('id', restaurant.tables[0].id).select('label');
    assert.equal(renamed.error, null);
    assert.deepEqual(renamed.data, [{ label: 'A+' }]);
    const quiet = await db.from('restaurant_tables').update({ label: 'B+' }, { count: 'exact' }).eq('id', restaurant.tables[1].id);
    assert.equal(quiet.error, null);
    assert.equal(quiet.status, 204);
    assert.equal(quiet.count, 1);

    // Without a filter nothing is written: the hosted service refuses it.
    const everything = await db.from('restaurant_tables').update({ label: 'All' });
    assert.equal(everything.status, 400);
    assert.equal(everything.error.code, '21000');
    assert.equal(everything.error.message, 'UPDATE requires a WHERE clause');
    const wipe = await db.from('restaurant_tables').delete();
    assert.equal(wipe.status, 400);
    assert.equal(wipe.error.code, '21000');
    assert.equal(wipe.error.message, 'DELETE requires a WHERE clause');
    const labels = await db.from('restaurant_tables').select('label').eq('restaurant_id', restaurant.id).order('created_at');
    assert.deepEqual(labels.data.map((row) => row.label), ['A+', 'B+', 'C']);

    const removed = await db.from('restaurant_tables').delete().eq('id', restaurant.tables[2].id).select('label').single();
    assert.equal(removed.error, null);
    assert.deepEqual(removed.data, { label: 'C' });
    const counted = await db.from('restaurant_tables').delete({ count: 'exact' }).in('id', [restaurant.tables[0].id, restaurant.tables[1].id]);
    assert.equal(counted.error, null);
    assert.equal(counted.count, 2);
    const gone = await db.from('restaurant_tables').delete().eq('id', restaurant.tables[0].id);
    assert.equal(gone.error, null);
  }],

  ['each RPC, with counts', async ({ main }) => {
    const owner = await main.createOwner();
    const restaurant = await main.createRestaurant(owner, 'Calls', []);
    const db = owner.client;
    const tables = await db.rpc('create_restaurant_tables_bulk', { p_restaurant_id: restaurant.id, p_labels: ['Table 1', 'Table 2', 'Table 3'] },
      { count: 'exact' });
    assert.equal(tables.error, null);
    assert.equal(tables.count, 3);
    assert.deepEqual(tables.data.map((row) => row.label), ['Table 1', 'Table 2', 'Table 3']);

    await main.insertFeedback([1, 2, 3, 4, 5].map((rating, i) => ({
      restaurant_id: restaurant.id, table_id: tables.data[0].id, rating, comment: `Row ${rating}`,
      negative_tags: rating <= 2 ? ['service'] : [], created_at: new Date(Date.UTC(2024, 1, 1, 12, i)).toISOString(),
    })));
    const page = await db.rpc('feedback_feed_page', { p_restaurant_id: restaurant.id, p_polarity_scope: 'negativeOnly', p_limit: 20 }, { count: 'exact' });
    assert.equal(page.error, null);
    assert.deepEqual(page.data.map((row) => row.rating), [2, 1]);
    assert.equal(page.count, 2);
    const issues = await db.rpc('feedback_feed_page', { p_restaurant_id: restaurant.id, p_polarity_scope: 'issueEvidence', p_category: 'service' })
      .select('rating').order('rating');
    assert.deepEqual(issues.data, [{ rating: 1 }, { rating: 2 }]);
    const badScope = await db.rpc('feedback_feed_page', { p_restaurant_id: restaurant.id, p_polarity_scope: 'sideways' });
    assert.equal(badScope.error.code, '22023');

    const design = await db.rpc('upsert_restaurant_qr_design', {
      p_restaurant_id: restaurant.id, p_design_id: null, p_name: 'Bold', p_design: { id: 'ignored', color: '#112233' }, p_is_default: true,
    });
    assert.equal(design.error, null);
    assert.equal(design.data.name, 'Bold');
    assert.deepEqual(design.data.design, { color: '#112233' });
    assert.equal(design.data.is_default, true);
    const removedDesign = await db.rpc('delete_restaurant_qr_design', { p_restaurant_id: restaurant.id, p_design_id: design.data.id });
    assert.equal(removedDesign.error, null);
    assert.equal(removedDesign.status, 204);
    assert.deepEqual((await db.from('restaurant_qr_designs').select('id').eq('restaurant_id', restaurant.id)).data, []);

    const deleted = await db.rpc('delete_restaurant_with_billing_reconcile', { p_restaurant_id: restaurant.id });
    assert.equal(deleted.error, null);
    const again = await db.rpc('delete_restaurant_with_billing_reconcile', { p_restaurant_id: restaurant.id });
    assert.equal(again.status, 400);
    assert.equal(again.error.code, 'P0001');
    assert.equal(again.error.message, 'Restaurant not found');
    const unknown = await db.rpc('no_such_function', {});
    assert.equal(unknown.status, 404);
    assert.equal(unknown.error.code, 'PGRST202');
  }],

  ['error bodies', async ({ main }) => {
    const { db, restaurant, owner } = await fixture(main);
    const column = await db.from('feedbacks').select('nope');
    assert.equal(column.status, 400);
    assert.equal(column.error.code, '42703');
    const table = await db.from('no_such_table').select();
    assert.equal(table.status, 404);
    assert.equal(table.error.code, 'PGRST205');
    const operator = await db.from('feedbacks').select('id').filter('rating', 'between', '1');
    assert.equal(operator.status, 400);
    assert.equal(operator.error.code, 'PGRST100');
    const duplicate = await db.from('restaurant_tables').insert({ restaurant_id: restaurant.id, label: 'Twin', qr_code_token: restaurant.tables[0].qr_code_token });
    assert.equal(duplicate.status, 409);
    assert.equal(duplicate.error.code, '23505');
    const foreign = await db.from('restaurants').insert({ owner_id: '00000000-0000-4000-8000-000000000000', name: 'Not mine' });
    assert.equal(foreign.status, 403);
    assert.equal(foreign.error.code, '42501');
    const type = await db.from('feedbacks').select('id').eq('rating', 'five');
    assert.equal(type.status, 400);
    assert.equal(type.error.code, '22P02');
    const written = await db.from('feedbacks').insert({ restaurant_id: restaurant.id, rating: 5 });
    assert.equal(written.error.code, '42501');
    assert.ok(owner);
  }],

  ['public tables are readable without a session', async ({ main }) => {
    const anonymous = main.client();
    const urls = await anonymous.from('app_urls').select('key');
    assert.equal(urls.error, null);
    assert.ok(Array.isArray(urls.data));
    const versions = await anonymous.from('app_versions').select('version, build_number').eq('platform', 'macos');
    assert.equal(versions.error, null);
    const restaurants = await anonymous.from('restaurants').select('id');
    assert.equal(restaurants.status, 401);
    assert.equal(restaurants.error.code, '42501');
  }],
];
