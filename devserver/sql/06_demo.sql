-- Demo data for --demo: two restaurants with tables, a few hundred guest feedback rows over the last 90 days
-- with AI analyses, a saved QR design, and the rows of app_urls and app_versions; with --demo-scale a third,
-- large restaurant. Deterministic for a given start time (the random generator is seeded). Every --demo start
-- moves the demo feedback forward by the time since the last start and rebuilds the summaries, so recent
-- periods look as they did on the first day.

-- The demo restaurants of an owner, by role.
create table if not exists devserver.demo_restaurants (
  restaurant_id uuid primary key references public.restaurants (id) on delete cascade,
  owner_id      uuid not null,
  role          text not null
);

create or replace function devserver.seed_public(p_site_url text) returns void
language plpgsql volatile
as $$
begin
  insert into public.app_urls (key, is_active, url_en, url_de)
  values ('homepage', true, p_site_url, p_site_url),
         ('privacy', true, p_site_url || '/en/privacy', p_site_url || '/de/datenschutz'),
         ('terms', true, p_site_url || '/en/terms', p_site_url || '/de/agb'),
         ('impressum', true, p_site_url || '/en/legal', p_site_url || '/de/impressum'),
         ('faq', true, p_site_url || '/en/faq', p_site_url || '/de/faq'),
         ('contact', true, p_site_url || '/en/contact', p_site_url || '/de/kontakt'),
         ('store_macos', true, p_site_url || '/en/download', p_site_url || '/de/download')
  on conflict (key) do update set url_en = excluded.url_en, url_de = excluded.url_de, is_active = excluded.is_active;

  if not exists (select 1 from public.app_versions) then
    insert into public.app_versions (platform, version, build_number, is_public, released_at)
    values ('macos', '0.9.0', 1, true, now() - interval '60 days'),
           ('macos', '1.0.0', 2, true, now() - interval '14 days'),
           ('macos', '1.1.0', 3, false, now() - interval '1 day');
  end if;
end
$$;

-- One guest remark: category, polarity and text.
create or replace function devserver.demo_remarks() returns table (category text, polarity text, remark text)
language sql immutable
as $$
  values
    ('food', 'positive', 'The pasta was perfectly al dente and the sauce was delicious.'),
    ('food', 'positive', 'Best risotto we have had in a long time.'),
    ('food', 'positive', 'Fresh ingredients and generous portions.'),
    ('food', 'negative', 'My pizza arrived cold and the crust was soggy.'),
    ('food', 'negative', 'The fish was overcooked and dry.'),
    ('food', 'mixed', 'Starters were great, but the main course was bland.'),
    ('drinks', 'positive', 'Lovely wine selection and a friendly recommendation.'),
    ('drinks', 'positive', 'The espresso was excellent.'),
    ('drinks', 'negative', 'Cocktails were watery and far too sweet.'),
    ('drinks', 'negative', 'We waited ages for our drinks to arrive.'),
    ('service', 'positive', 'Our waiter was attentive and very kind.'),
    ('service', 'positive', 'Quick and friendly service all evening.'),
    ('service', 'negative', 'We waited 40 minutes before anyone took our order.'),
    ('service', 'negative', 'Slow service, we waited a long time for the bill.'),
    ('service', 'negative', 'The staff seemed overwhelmed and we waited forever for our food.'),
    ('service', 'mixed', 'Friendly staff, but we waited too long between courses.'),
    ('atmosphere', 'positive', 'Cozy atmosphere and nice music.'),
    ('atmosphere', 'positive', 'Beautiful terrace with a great view.'),
    ('atmosphere', 'negative', 'It was very loud, we could hardly talk.'),
    ('atmosphere', 'negative', 'The tables were sticky and the room felt cramped.'),
    ('value', 'positive', 'Great value for money.'),
    ('value', 'negative', 'Far too expensive for the small portions.'),
    ('value', 'mixed', 'Good food, but the prices are a bit high.'),
    ('food', 'positive', 'Паста была просто великолепной!'),
    ('service', 'negative', 'Официант забыл про наш заказ, ждали почти час.'),
    ('atmosphere', 'positive', 'Очень уютно и красивая музыка.')
$$;

create or replace function devserver.seed_demo(p_owner_id uuid) returns void
language plpgsql volatile
as $$
declare
  v_restaurant  record;
  v_tables      uuid[];
  v_i           int;
  v_rating      int;
  v_mood        text;
  v_pick        record;
  v_category2   text;
  v_polarity2   text;
  v_remark2     text;
  v_comment     text;
  v_tags        text[];
  v_negative    text[];
  v_analysis    jsonb;
  v_categories  jsonb;
  v_first       uuid;
begin
  if exists (select 1 from public.restaurants r where r.owner_id = p_owner_id) then
    return;
  end if;
  perform setseed(0.4242);
  insert into devserver.meta (key, value) values ('demo_anchor:' || p_owner_id, now()::text)
  on conflict (key) do update set value = excluded.value;

  for v_restaurant in
    select * from (values (1, 'Trattoria Aurora', 12, 260, 0.45), (2, 'Harbor Coffee Bar', 6, 120, 0.15))
      as t(ord, name, table_count, feedback_count, service_trouble)
    order by ord
  loop
    insert into public.restaurants (owner_id, name, settings, created_at)
    values (p_owner_id, v_restaurant.name, '{}'::jsonb, now() - interval '120 days' + v_restaurant.ord * interval '1 hour')
    returning id into v_first;
    if v_restaurant.ord = 1 then
      insert into public.user_settings (user_id, language, selected_restaurant_id) values (p_owner_id, 'en-US', v_first)
      on conflict (user_id) do update set selected_restaurant_id = excluded.selected_restaurant_id;
    end if;

    insert into public.restaurant_tables (restaurant_id, label, created_at)
    select v_first, 'Table ' || n, now() - interval '119 days' + n * interval '1 second'
    from generate_series(1, v_restaurant.table_count) n;
    select array_agg(t.id order by t.created_at) into v_tables from public.restaurant_tables t where t.restaurant_id = v_first;

    for v_i in 1 .. v_restaurant.feedback_count loop
      v_mood := case when random() < 0.55 then 'positive' when random() < 0.45 then 'mixed' else 'negative' end;
      v_rating := case v_mood when 'positive' then 4 + (random() < 0.6)::int
                              when 'mixed' then 3
                              else 1 + (random() < 0.5)::int end;
      -- The first remark follows the mood; restaurants with service trouble get more service complaints.
      if v_mood <> 'positive' and random() < v_restaurant.service_trouble then
        select * into v_pick from devserver.demo_remarks() d where d.category = 'service' and d.polarity <> 'positive'
        order by random() limit 1;
      else
        select * into v_pick from devserver.demo_remarks() d
        where d.polarity = case v_mood when 'positive' then 'positive' when 'negative' then 'negative' else d.polarity end
        order by random() limit 1;
      end if;
      v_category2 := null;
      v_polarity2 := null;
      v_remark2 := null;
      if random() < 0.4 then
        select d.category, d.polarity, d.remark into v_category2, v_polarity2, v_remark2 from devserver.demo_remarks() d
        where d.category <> v_pick.category and d.polarity = case when v_rating >= 4 then 'positive' else d.polarity end
        order by random() limit 1;
      end if;

      v_comment := v_pick.remark || case when v_remark2 is null then '' else ' ' || v_remark2 end;
      v_tags := '{}';
      v_negative := '{}';
      if random() < 0.6 then
        if v_pick.polarity = 'positive' then v_tags := v_tags || v_pick.category;
        elsif v_pick.polarity = 'negative' then v_negative := v_negative || v_pick.category;
        else v_tags := v_tags || v_pick.category; v_negative := v_negative || v_pick.category; end if;
      end if;

      if random() < 0.15 then
        -- Rating only, no comment and so no analysis.
        v_comment := null;
        v_analysis := null;
      elsif random() < 0.05 then
        -- Analysis still pending.
        v_analysis := null;
      else
        select jsonb_object_agg(c.category, jsonb_build_object(
                 'mentioned', c.category in (v_pick.category, coalesce(v_category2, '')),
                 'polarity', case when c.category = v_pick.category then v_pick.polarity
                                  when c.category = v_category2 then v_polarity2 else null end,
                 'confidence', case when c.category in (v_pick.category, coalesce(v_category2, ''))
                                    then round((0.55 + random() * 0.44)::numeric, 2) else 0 end,
                 'evidence', case when c.category = v_pick.category then v_pick.remark
                                  when c.category = v_category2 then v_remark2 else null end))
          into v_categories
        from unnest(array['food', 'drinks', 'service', 'atmosphere', 'value']) as c(category);
        v_analysis := jsonb_build_object(
          'summary', format('Guest %s %s.', case v_pick.polarity when 'positive' then 'praised' when 'negative' then 'criticised'
                                                                  else 'had mixed feelings about' end,
                            case v_pick.category when 'value' then 'the value for money' else 'the ' || v_pick.category end),
          'categories', v_categories);
      end if;

      insert into public.feedbacks (restaurant_id, table_id, rating, comment, ip_hash, tags, negative_tags, ai_analysis, created_at)
      values (v_first,
              case when random() < 0.92 then v_tables[1 + floor(random() * array_length(v_tables, 1))::int] else null end,
              v_rating, v_comment, encode(digest(format('guest-%s-%s', v_restaurant.ord, v_i), 'sha256'), 'hex'),
              v_tags, v_negative, v_analysis,
              -- The first rows are recent, so the last hours are never empty.
              case when v_i <= 3 then now() - v_i * interval '5 minutes' - random() * interval '4 hours'
                   else now() - random() * interval '90 days' end);
    end loop;

    insert into devserver.demo_restaurants (restaurant_id, owner_id, role)
    values (v_first, p_owner_id, case v_restaurant.ord when 1 then 'trattoria' else 'coffee_bar' end);
    if v_restaurant.ord = 1 then
      insert into public.restaurant_qr_designs (restaurant_id, name, design, is_default)
      values (v_first, 'Aurora table cards',
              jsonb_build_object('templateId', 'smooth-brand', 'name', 'Aurora table cards', 'frameWidthMm', 85,
                                 'frameHeightMm', 120, 'qrSizeMm', 50, 'cardPaddingMm', 6, 'showBorder', true,
                                 'borderRadiusMm', 4),
              true);
    end if;
  end loop;
end
$$;

-- --demo-scale: a third restaurant, "Grand Brasserie", with 40 tables and p_count generated feedback rows over
-- the last six months. Created once; later starts keep it as it is.
create or replace function devserver.seed_demo_scale(p_owner_id uuid, p_count integer) returns void
language plpgsql volatile
as $$
declare
  v_id uuid;
begin
  if exists (select 1 from devserver.demo_restaurants d where d.owner_id = p_owner_id and d.role = 'brasserie') then
    return;
  end if;
  insert into public.restaurants (owner_id, name, settings, created_at)
  values (p_owner_id, 'Grand Brasserie', '{}'::jsonb, now() - interval '200 days')
  returning id into v_id;
  insert into devserver.demo_restaurants (restaurant_id, owner_id, role) values (v_id, p_owner_id, 'brasserie');
  insert into public.restaurant_tables (restaurant_id, label, created_at)
  select v_id, 'Table ' || n, now() - interval '199 days' + n * interval '1 second'
  from generate_series(1, 40) n;
  perform devserver.generate_feedback(v_id, p_count, now() - interval '182 days', now(), 2026);
end
$$;

-- Run at every --demo start: moves the demo feedback created up to the previous start forward by the time
-- since then (so the last 24 hours, 7 and 30 days are populated as on the first day), points the first
-- restaurant's logo at the demo logo in public storage, and rebuilds the summaries: twelve closed weeks of the
-- owner's schedule (the second newest written as a Markdown-fenced JSON answer, as the generator sometimes
-- stores it) and the summary of the running week.
create or replace function devserver.refresh_demo(p_owner_id uuid, p_logo_url text) returns void
language plpgsql volatile
as $$
declare
  v_anchor    timestamptz;
  v_shift     interval;
  v_period    record;
  v_restaurant record;
  v_week      int;
  v_from      timestamptz;
  v_summary   jsonb;
begin
  -- Data folders seeded before the demo restaurants were recorded.
  if not exists (select 1 from devserver.demo_restaurants d where d.owner_id = p_owner_id) then
    insert into devserver.demo_restaurants (restaurant_id, owner_id, role)
    select r.id, r.owner_id, case r.name when 'Trattoria Aurora' then 'trattoria' when 'Harbor Coffee Bar' then 'coffee_bar'
                                         else 'brasserie' end
    from public.restaurants r
    where r.owner_id = p_owner_id and r.name in ('Trattoria Aurora', 'Harbor Coffee Bar', 'Grand Brasserie')
    on conflict do nothing;
  end if;

  select m.value::timestamptz into v_anchor from devserver.meta m where m.key = 'demo_anchor:' || p_owner_id;
  if v_anchor is null then
    select max(f.created_at) into v_anchor from public.feedbacks f
    where f.restaurant_id in (select d.restaurant_id from devserver.demo_restaurants d where d.owner_id = p_owner_id);
  end if;
  v_shift := now() - coalesce(v_anchor, now());
  if v_shift > interval '0' then
    update public.feedbacks f set created_at = f.created_at + v_shift
    where f.restaurant_id in (select d.restaurant_id from devserver.demo_restaurants d where d.owner_id = p_owner_id)
      and f.created_at <= v_anchor;
  end if;
  insert into devserver.meta (key, value) values ('demo_anchor:' || p_owner_id, now()::text)
  on conflict (key) do update set value = excluded.value;

  update public.restaurants r set logo_url = p_logo_url
  where r.id in (select d.restaurant_id from devserver.demo_restaurants d where d.owner_id = p_owner_id and d.role = 'trattoria')
    and (r.logo_url is null or r.logo_url like '%/parlivo_public/demo/%');

  select * into v_period from devserver.current_weekly_period(p_owner_id, now());
  for v_restaurant in
    select d.restaurant_id as id from devserver.demo_restaurants d where d.owner_id = p_owner_id order by d.role desc
  loop
    delete from public.ai_summaries s
    where s.restaurant_id = v_restaurant.id and s.period_type in ('weekly', 'current_weekly');
    for v_week in 1 .. 12 loop
      v_from := v_period.period_start - v_week * interval '7 days';
      v_summary := devserver.build_summary(v_restaurant.id, v_from, v_from + interval '7 days');
      continue when (v_summary ->> 'feedback_count')::int = 0;
      insert into public.ai_summaries (restaurant_id, period_type, period_start, period_end, summary_text, topics,
                                       highlights, avg_rating, feedback_count, created_at)
      values (v_restaurant.id, 'weekly', v_period.start_date - 7 * v_week, v_period.start_date - 7 * (v_week - 1),
              case when v_week = 2
                   then E'```json\n' || jsonb_pretty(jsonb_build_object('summary_text', v_summary ->> 'summary_text',
                                                                         'topics', v_summary -> 'topics',
                                                                         'highlights', v_summary -> 'highlights'))
                        || E'\n```'
                   else v_summary ->> 'summary_text' end,
              case when v_week = 2 then '[]'::jsonb else v_summary -> 'topics' end,
              case when v_week = 2 then '[]'::jsonb else v_summary -> 'highlights' end,
              (v_summary ->> 'avg_rating')::numeric, (v_summary ->> 'feedback_count')::int,
              v_from + interval '7 days' + interval '5 minutes');
    end loop;
    perform devserver.trigger_weekly_summary(v_restaurant.id, p_owner_id);
    -- A week that has only just begun still shows its (empty) summary.
    if not exists (select 1 from public.ai_summaries s where s.restaurant_id = v_restaurant.id
                   and s.period_type = 'current_weekly' and s.period_start = v_period.start_date) then
      v_summary := devserver.build_summary(v_restaurant.id, v_period.period_start, now() + interval '1 microsecond');
      insert into public.ai_summaries (restaurant_id, period_type, period_start, period_end, summary_text, topics,
                                       highlights, avg_rating, feedback_count)
      values (v_restaurant.id, 'current_weekly', v_period.start_date, v_period.end_date, v_summary ->> 'summary_text',
              v_summary -> 'topics', v_summary -> 'highlights', (v_summary ->> 'avg_rating')::numeric,
              (v_summary ->> 'feedback_count')::int);
    end if;
  end loop;
end
$$;
