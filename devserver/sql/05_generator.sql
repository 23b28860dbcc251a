-- Generated guest feedback for volume tests and large demo restaurants. Reproducible: every random choice is a
-- hash of (seed, row number, purpose), so the same seed gives the same rows; ids also include the restaurant.

-- A uniform number in [0, 1) for row p_n and purpose p_k.
create or replace function devserver.seeded_random(p_seed bigint, p_n bigint, p_k integer) returns double precision
language sql immutable parallel safe
as $$
  select ((hashint8extended(p_n * 4096 + p_k, p_seed) >> 11) & 4503599627370495)::double precision
         / 4503599627370496::double precision
$$;

-- Remarks that generated comments are made of: polarity, category, text. Some are short, some carry emoji,
-- some are Cyrillic or German.
create or replace function devserver.generator_remarks()
returns table (ord integer, polarity text, category text, remark text)
language sql immutable
as $$
  select row_number() over ()::int, r.polarity, r.category, r.remark from (values
    ('positive', 'food', 'The pasta was perfectly al dente and the sauce was rich and full of flavour.'),
    ('positive', 'food', 'Best risotto we have had in years, creamy and generous.'),
    ('positive', 'food', 'Tasty food! 😋'),
    ('positive', 'food', 'Очень вкусная еда, особенно десерт.'),
    ('positive', 'food', 'Das Schnitzel war knusprig und riesig.'),
    ('positive', 'drinks', 'Lovely wine list and the sommelier picked a perfect bottle for us 🍷'),
    ('positive', 'drinks', 'Excellent espresso.'),
    ('positive', 'drinks', 'The house lemonade is fantastic, not too sweet.'),
    ('positive', 'service', 'Our waiter was attentive, funny and knew the menu by heart.'),
    ('positive', 'service', 'Quick and friendly service all evening 👍'),
    ('positive', 'service', 'Официант был очень внимательным и дружелюбным.'),
    ('positive', 'atmosphere', 'Cozy room, warm light and music at just the right volume.'),
    ('positive', 'atmosphere', 'Beautiful terrace with a view of the river ☀️'),
    ('positive', 'value', 'Great value for money, we will be back.'),
    ('positive', 'value', 'Fair prices for this quality.'),
    ('negative', 'food', 'My pizza arrived cold and the crust was soggy.'),
    ('negative', 'food', 'The fish was overcooked and dry, the vegetables tasted of nothing.'),
    ('negative', 'food', 'Суп был холодным и пересоленным.'),
    ('negative', 'drinks', 'Cocktails were watery and far too sweet.'),
    ('negative', 'drinks', 'We waited ages for our drinks 😤'),
    ('negative', 'service', 'We waited 40 minutes before anyone took our order.'),
    ('negative', 'service', 'The staff seemed overwhelmed and forgot half of our order.'),
    ('negative', 'service', 'Slow service.'),
    ('negative', 'service', 'Обслуживание было очень медленным, мы ждали час.'),
    ('negative', 'service', 'Der Kellner war unfreundlich und genervt.'),
    ('negative', 'atmosphere', 'It was so loud we could hardly talk to each other.'),
    ('negative', 'atmosphere', 'Sticky tables and a cramped, stuffy room.'),
    ('negative', 'value', 'Far too expensive for the tiny portions 💸'),
    ('negative', 'value', 'Слишком дорого для такого качества.'),
    ('mixed', 'food', 'Starters were great, but the main course was bland.'),
    ('mixed', 'service', 'Friendly staff, but we waited too long between courses.'),
    ('mixed', 'value', 'Good food, but the prices are a bit high.'),
    ('mixed', 'atmosphere', 'Nice decor, although the music was a little too loud.'),
    ('mixed', 'drinks', 'Good beer, but the wine was served too warm.')
  ) as r(polarity, category, remark)
$$;

-- Inserts p_count generated feedback rows for a restaurant, created in [p_since, p_until), in one statement, and
-- returns how many were inserted. The traffic is shaped like a real restaurant's: lunch, dinner and weekend
-- peaks; ratings mostly 5 with a tail of 1 and 2; a fifth without comment; a few per cent without analysis;
-- comments of 10 to 600 characters, some on several lines, with emoji, Cyrillic or German; some rows sharing
-- one creation time; some without table. The analysis follows the comment: each remark mentions its category
-- with its polarity and is that category's evidence.
create or replace function devserver.generate_feedback(p_restaurant_id uuid, p_count integer, p_since timestamptz,
                                                       p_until timestamptz, p_seed bigint)
returns integer
language plpgsql volatile
set work_mem = '256MB'
as $$
declare
  v_inserted integer;
  v_role     text := current_setting('session_replication_role');
begin
  -- The restaurant is checked by the caller and the tables are its own, so the foreign-key triggers (a query per
  -- row and key) are skipped for this one statement.
  perform set_config('session_replication_role', 'replica', true);
  with pool as (
    select polarity,
           array_agg(category order by ord) as categories,
           array_agg(remark order by ord) as remarks,
           count(*)::int as size
    from devserver.generator_remarks()
    group by polarity
  ), tables as (
    select coalesce(array_agg(t.id order by t.created_at, t.id), '{}') as ids
    from public.restaurant_tables t where t.restaurant_id = p_restaurant_id
  ), draws as materialized (
    -- Every draw of a row, once (materialized, so each is computed once however often it is read).
    select n,
           devserver.seeded_random(p_seed, n, 10) as rating_draw,
           devserver.seeded_random(p_seed, n, 11) as comment_draw,
           devserver.seeded_random(p_seed, n, 12) as analysis_draw,
           devserver.seeded_random(p_seed, n, 13) as table_draw,
           devserver.seeded_random(p_seed, n, 14) as table_pick,
           devserver.seeded_random(p_seed, n, 15) as length_draw,
           devserver.seeded_random(p_seed, n, 16) as lines_draw,
           devserver.seeded_random(p_seed, n, 17) as tag_draw,
           p_since + devserver.seeded_random(p_seed, tr.time_row, 1) * (p_until - p_since) as point,
           devserver.seeded_random(p_seed, tr.time_row, 2) as weekend_draw,
           devserver.seeded_random(p_seed, tr.time_row, 3) as sunday_draw,
           devserver.seeded_random(p_seed, tr.time_row, 4) as meal_draw,
           devserver.seeded_random(p_seed, tr.time_row, 5) + devserver.seeded_random(p_seed, tr.time_row, 6)
             + devserver.seeded_random(p_seed, tr.time_row, 7) - 1.5 as spread,
           devserver.seeded_random(p_seed, tr.time_row, 5) as open_draw
    from generate_series(1, p_count) as n
    -- A few rows share the creation time of the row before them.
    cross join lateral (select case when n > 1 and devserver.seeded_random(p_seed, n, 18) < 0.03 then n - 1 else n end
                               as time_row offset 0) tr
  ), rows as materialized (
    select d.n,
           case when d.rating_draw < 0.08 then 1 when d.rating_draw < 0.15 then 2 when d.rating_draw < 0.25 then 3
                when d.rating_draw < 0.48 then 4 else 5 end as rating,
           d.comment_draw >= 0.2 as has_comment,
           d.analysis_draw >= 0.04 as has_analysis,
           case when d.table_draw < 0.07 or cardinality(tb.ids) = 0 then null
                else tb.ids[1 + floor(d.table_pick * cardinality(tb.ids))::int] end as table_id,
           case when d.length_draw < 0.55 then 1 when d.length_draw < 0.80 then 2 when d.length_draw < 0.93 then 3
                when d.length_draw < 0.98 then 5 else 14 end as pieces,
           case when d.lines_draw < 0.12 then E'\n' else ' ' end as separator,
           d.tag_draw < 0.5 as tagged,
           case when tm.at >= p_since and tm.at < p_until then tm.at else d.point end as created_at
    from draws d
    cross join tables tb
    -- The point, moved to the following weekend for some weekdays,
    cross join lateral (
      select case when extract(isodow from d.point) <= 5 and d.weekend_draw < 0.3
                  then d.point + make_interval(days => (6 - extract(isodow from d.point))::int + (d.sunday_draw < 0.5)::int)
                  else d.point end as moved
      offset 0) mv
    -- then into the lunch (around 12:45) or dinner (around 19:45) hours or the opening hours of that day, as long as
    -- that stays in the range.
    cross join lateral (
      select date_trunc('day', case when mv.moved < p_until then mv.moved else d.point end)
             + make_interval(secs => 60 * (case when d.meal_draw < 0.4 then 765 + 60 * d.spread
                                                when d.meal_draw < 0.85 then 1185 + 100 * d.spread
                                                else 540 + 870 * d.open_draw end)) as at
      offset 0) tm
  ), pieces as (
    -- The remarks of each commented row, with polarities that follow the rating.
    select r.n, k, r.separator, p.polarity, p.categories[pick.i] as category, p.remarks[pick.i] as remark
    from rows r
    cross join lateral generate_series(1, r.pieces) as k
    cross join lateral (select devserver.seeded_random(p_seed, r.n, 100 + k) as draw offset 0) pd
    cross join lateral (
      select case
               when r.rating >= 4 then case when pd.draw < 0.88 then 'positive' else 'mixed' end
               when r.rating = 3 then case when pd.draw < 0.4 then 'mixed' when pd.draw < 0.7 then 'positive' else 'negative' end
               else case when pd.draw < 0.85 then 'negative' else 'mixed' end
             end as wanted
    ) w
    join pool p on p.polarity = w.wanted
    cross join lateral (select 1 + floor(devserver.seeded_random(p_seed, r.n, 200 + k) * p.size)::int as i offset 0) pick
    where r.has_comment
  ), texts as (
    -- Per row: the comment, and the analysis in which every remark mentions its category (a later remark of the
    -- same category decides its verdict) with the remark as evidence.
    select pc.n,
           left(string_agg(pc.remark, pc.separator order by pc.k), 600) as comment,
           jsonb_build_object(
             'summary', (array_agg(format('Guest %s %s.',
                                          case pc.polarity when 'positive' then 'praised' when 'negative' then 'criticised'
                                                           else 'had mixed feelings about' end,
                                          case pc.category when 'value' then 'the value for money' else 'the ' || pc.category end)
                                   order by pc.k))[1],
             'categories', '{"food": {"mentioned": false, "polarity": null, "confidence": 0, "evidence": null},
                             "drinks": {"mentioned": false, "polarity": null, "confidence": 0, "evidence": null},
                             "service": {"mentioned": false, "polarity": null, "confidence": 0, "evidence": null},
                             "atmosphere": {"mentioned": false, "polarity": null, "confidence": 0, "evidence": null},
                             "value": {"mentioned": false, "polarity": null, "confidence": 0, "evidence": null}}'::jsonb
                           || jsonb_object_agg(pc.category, jsonb_build_object(
                                'mentioned', true,
                                'polarity', pc.polarity,
                                'confidence', round((0.55 + devserver.seeded_random(p_seed, pc.n, 300 + pc.k) * 0.44)::numeric, 2),
                                'evidence', pc.remark) order by pc.k)) as analysis,
           coalesce(array_agg(distinct pc.category) filter (where pc.polarity <> 'negative'), '{}') as praised,
           coalesce(array_agg(distinct pc.category) filter (where pc.polarity <> 'positive'), '{}') as criticised
    from pieces pc
    group by pc.n
  )
  insert into public.feedbacks (id, restaurant_id, table_id, rating, comment, ip_hash, tags, negative_tags, ai_analysis, created_at)
  select md5(p_restaurant_id::text || ':' || p_seed || ':' || r.n)::uuid,
         p_restaurant_id,
         r.table_id,
         r.rating,
         t.comment,
         md5('guest:' || p_seed || ':' || (r.n % 9973)),
         case when r.tagged then coalesce(t.praised, '{}') else '{}' end,
         case when r.tagged then coalesce(t.criticised, '{}') else '{}' end,
         case when r.has_analysis then t.analysis end,
         r.created_at
  from rows r
  left join texts t on t.n = r.n;
  get diagnostics v_inserted = row_count;
  perform set_config('session_replication_role', v_role, true);
  return v_inserted;
end
$$;
