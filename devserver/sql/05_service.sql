-- The server's own bookkeeping and the deterministic stand-ins of the AI functions. Nothing here is reachable
-- through /rest/v1 (only the public schema is served).

create table if not exists devserver.meta (
  key   text primary key,
  value text not null
);

-- Mail that the server would have sent. Read through the loopback-only /_dev/outbox endpoint.
create table if not exists devserver.outbox (
  id          bigint generated always as identity primary key,
  recipient   text not null,
  kind        text not null,
  subject     text not null,
  body        text not null,
  link        text,
  token       text,
  token_hash  text,
  otp         text,
  redirect_to text,
  language    text,
  created_at  timestamptz not null default now()
);
create index if not exists outbox_recipient_idx on devserver.outbox (lower(recipient), id);

create table if not exists devserver.issue_theme_cache (
  restaurant_id uuid not null references public.restaurants (id) on delete cascade,
  period        text not null,
  category      text not null,
  fingerprint   text not null,
  headline      text not null,
  description   text not null,
  created_at    timestamptz not null default now(),
  primary key (restaurant_id, period, category, fingerprint)
);

create or replace function devserver.category_label(p_category text) returns text
language sql immutable
as $$
  select case p_category
           when 'food' then 'Food' when 'drinks' then 'Drinks' when 'service' then 'Service'
           when 'atmosphere' then 'Atmosphere' when 'value' then 'Value' else p_category end
$$;

-- The running summary week of a user: it starts at the last scheduled weekday and time (in the user's zone) not
-- after p_now. Stored values are read as the client reads them: unknown weekdays are Monday, minutes outside
-- 0..1439 are 540, an empty, "Etc/UTC" or unknown zone is UTC.
create or replace function devserver.current_weekly_period(p_user_id uuid, p_now timestamptz,
                                                           out period_start timestamptz, out start_date date,
                                                           out end_date date)
language plpgsql stable
as $$
declare
  v_settings public.user_settings;
  v_zone     text;
  v_local    timestamp;
  v_weekday  int;
  v_minutes  int;
  v_start    timestamp;
begin
  select * into v_settings from public.user_settings s where s.user_id = p_user_id;
  v_zone := btrim(coalesce(v_settings.timezone, ''));
  if v_zone = '' or v_zone = 'Etc/UTC' then
    v_zone := 'Etc/UTC';
  end if;
  begin
    v_local := p_now at time zone v_zone;
  exception when others then
    v_zone := 'Etc/UTC';
    v_local := p_now at time zone v_zone;
  end;
  v_weekday := coalesce(array_position(array['monday', 'tuesday', 'wednesday', 'thursday', 'friday', 'saturday',
                                             'sunday'], lower(btrim(coalesce(v_settings.weekly_summary_weekday, '')))), 1);
  v_minutes := coalesce(v_settings.weekly_summary_time_minutes, 540);
  if v_minutes < 0 or v_minutes > 1439 then
    v_minutes := 540;
  end if;
  v_start := (v_local::date - ((extract(isodow from v_local)::int - v_weekday + 7) % 7))
             + make_interval(mins => v_minutes);
  if (v_start at time zone v_zone) > p_now then
    v_start := v_start - interval '7 days';
  end if;
  period_start := v_start at time zone v_zone;
  start_date := v_start::date;
  end_date := v_local::date;
end
$$;

-- A summary of a restaurant's feedback in [p_from, p_to), in the shape of an ai_summaries row: summary text,
-- topics (label, category, polarity, mention_count), highlights (summary, type, severity, category), average
-- rating and count. Computed from the stored tags and analyses; no model is involved.
create or replace function devserver.build_summary(p_restaurant_id uuid, p_from timestamptz, p_to timestamptz)
returns jsonb
language plpgsql stable
as $$
declare
  v_count      int;
  v_avg        numeric;
  v_topics     jsonb := '[]';
  v_highlights jsonb := '[]';
  v_best       text;
  v_best_count int := 0;
  v_worst      text;
  v_worst_count int := 0;
  v_quote      text;
  v_text       text;
  r            record;
begin
  select count(*), round(avg(f.rating)::numeric, 2) into v_count, v_avg
  from public.feedbacks f
  where f.restaurant_id = p_restaurant_id and f.created_at >= p_from and f.created_at < p_to;
  if v_count = 0 then
    return jsonb_build_object('summary_text', 'No guest feedback arrived in this period.', 'topics', '[]'::jsonb,
                              'highlights', '[]'::jsonb, 'avg_rating', null, 'feedback_count', 0);
  end if;

  for r in
    select c.category, c.ord,
           count(*) filter (where devserver.has_category_signal(f.tags, f.negative_tags, f.ai_analysis, c.category)) as mentions,
           count(*) filter (where devserver.has_issue_signal(f.negative_tags, f.ai_analysis, c.category)) as issues,
           count(*) filter (where c.category = any (f.tags)
                               or (f.ai_analysis -> 'categories' -> c.category ->> 'polarity' = 'positive'
                                   and f.ai_analysis -> 'categories' -> c.category -> 'mentioned' = 'true'::jsonb)) as praises
    from unnest(array['food', 'drinks', 'service', 'atmosphere', 'value']) with ordinality as c(category, ord)
    cross join public.feedbacks f
    where f.restaurant_id = p_restaurant_id and f.created_at >= p_from and f.created_at < p_to
    group by c.category, c.ord
    order by count(*) filter (where devserver.has_category_signal(f.tags, f.negative_tags, f.ai_analysis, c.category)) desc, c.ord
  loop
    continue when r.mentions = 0;
    v_topics := v_topics || jsonb_build_object(
      'label', devserver.category_label(r.category),
      'category', r.category,
      'polarity', case when r.praises >= 2 * r.issues then 'positive'
                       when r.issues >= 2 * r.praises then 'negative' else 'mixed' end,
      'mention_count', r.mentions);
    if r.issues > v_worst_count then
      v_worst := r.category;
      v_worst_count := r.issues;
    end if;
    if r.praises > v_best_count then
      v_best := r.category;
      v_best_count := r.praises;
    end if;
  end loop;

  if v_worst is not null then
    select coalesce(nullif(btrim(f.ai_analysis -> 'categories' -> v_worst ->> 'evidence'), ''), btrim(f.comment))
      into v_quote
    from public.feedbacks f
    where f.restaurant_id = p_restaurant_id and f.created_at >= p_from and f.created_at < p_to
      and devserver.has_issue_signal(f.negative_tags, f.ai_analysis, v_worst)
      and coalesce(nullif(btrim(f.ai_analysis -> 'categories' -> v_worst ->> 'evidence'), ''), btrim(f.comment)) <> ''
    order by f.created_at desc, f.id desc
    limit 1;
    v_highlights := v_highlights || jsonb_build_object(
      'summary', format('%s guests reported problems with %s%s', v_worst_count, lower(devserver.category_label(v_worst)),
                        case when v_quote is null then '.' else format(', for example: "%s"', v_quote) end),
      'type', 'problem',
      'severity', case when v_worst_count * 4 >= v_count then 'high' when v_worst_count * 10 >= v_count then 'medium' else 'low' end,
      'category', v_worst);
  end if;
  if v_best is not null then
    v_highlights := v_highlights || jsonb_build_object(
      'summary', format('%s guests praised the %s: worth featuring in menus and posts.', v_best_count,
                        lower(devserver.category_label(v_best))),
      'type', 'opportunity',
      'severity', 'low',
      'category', v_best);
  end if;

  v_text := format('%s guests left feedback with an average rating of %s out of 5.', v_count, to_char(v_avg, 'FM0.00'));
  if v_best is not null then
    v_text := v_text || format(' Most praised: %s.', lower(devserver.category_label(v_best)));
  end if;
  if v_worst is not null then
    v_text := v_text || format(' Most criticised: %s.', lower(devserver.category_label(v_worst)));
  end if;

  return jsonb_build_object('summary_text', v_text, 'topics', v_topics, 'highlights', v_highlights,
                            'avg_rating', v_avg, 'feedback_count', v_count);
end
$$;

-- The issue theme of a category: the most frequent longer word of the issue quotes and a headline built from
-- it. headline is null when fewer than three issue feedbacks are found.
--
-- Its work is bounded, whatever the restaurant's size: it looks at the period's newest 5 000 feedbacks only
-- (one walk down the feed index) and takes at most the newest 200 of them that carry the issue signal for the
-- category as evidence; a quote is the analysis evidence for the category, else the comment.
drop function if exists devserver.issue_quotes(uuid, timestamptz, text);
create or replace function devserver.issue_theme(p_restaurant_id uuid, p_since timestamptz, p_category text)
returns jsonb
language plpgsql stable
as $$
declare
  v_evidence jsonb;
  v_count    int;
  v_word     text;
  v_hits     int;
  v_quote    text;
  v_label    text := lower(devserver.category_label(p_category));
begin
  select coalesce(jsonb_agg(jsonb_build_object('id', e.id, 'quote', e.quote) order by e.created_at desc, e.id desc), '[]')
    into v_evidence
  from (
    select r.id, r.created_at,
           coalesce(nullif(btrim(r.ai_analysis -> 'categories' -> p_category ->> 'evidence'), ''),
                    btrim(coalesce(r.comment, ''))) as quote
    from (select f.id, f.created_at, f.comment, f.negative_tags, f.ai_analysis
          from public.feedbacks f
          where f.restaurant_id = p_restaurant_id and (p_since is null or f.created_at >= p_since)
          order by f.created_at desc, f.id desc
          limit 5000) r
    where devserver.has_issue_signal(r.negative_tags, r.ai_analysis, p_category)
    order by r.created_at desc, r.id desc
    limit 200) e;
  v_count := jsonb_array_length(v_evidence);
  if v_count < 3 then
    return jsonb_build_object('evidence_count', v_count, 'headline', null, 'description', null);
  end if;

  select w.word, count(distinct q.value ->> 'id') into v_word, v_hits
  from jsonb_array_elements(v_evidence) q
  cross join lateral regexp_split_to_table(lower(q.value ->> 'quote'), '[^a-zäöüß]+') as w(word)
  where length(w.word) >= 4
    and w.word not in ('this', 'that', 'with', 'were', 'very', 'have', 'from', 'they', 'their', 'there',
                       'what', 'when', 'which', 'would', 'could', 'about', 'again', 'really', 'much', 'just', 'than',
                       'then', 'also', 'only', 'even', 'some', 'more', 'here', 'been', 'will', 'your', 'ours',
                       'nicht', 'aber', 'eine', 'einen', 'sehr', 'auch', 'noch', 'wird', 'waren', 'dass')
  group by w.word
  order by count(distinct q.value ->> 'id') desc, w.word
  limit 1;

  select q.value ->> 'quote' into v_quote
  from jsonb_array_elements(v_evidence) with ordinality q
  where q.value ->> 'quote' <> '' and (v_word is null or lower(q.value ->> 'quote') like '%' || v_word || '%')
  order by q.ordinality
  limit 1;

  return jsonb_build_object(
    'evidence_count', v_count,
    'headline', case when v_word is null then format('Recurring problems with the %s', v_label)
                     else format('Guests keep mentioning "%s" about the %s', v_word, v_label) end,
    'description', format('%s of %s recent issue reports about the %s share this theme.%s',
                          coalesce(v_hits, v_count), v_count, v_label,
                          case when v_quote is null then '' else format(' Typical remark: "%s"', v_quote) end));
end
$$;

-- Generates the summary of the running week for one restaurant, answering like the summary trigger function:
-- {success, generatedCount, failedCount, skippedCount, results: [{restaurantId, periodStart, reason, summaryId?}]}.
create or replace function devserver.trigger_weekly_summary(p_restaurant_id uuid, p_owner_id uuid)
returns jsonb
language plpgsql volatile
as $$
declare
  v_period   record;
  v_now      timestamptz := now();
  v_count    int;
  v_existing public.ai_summaries;
  v_summary  jsonb;
  v_id       uuid;
begin
  select * into v_period from devserver.current_weekly_period(p_owner_id, v_now);
  select count(*) into v_count from public.feedbacks f
  where f.restaurant_id = p_restaurant_id and f.created_at >= v_period.period_start and f.created_at <= v_now;
  if v_count = 0 then
    return jsonb_build_object('success', true, 'generatedCount', 0, 'failedCount', 0, 'skippedCount', 1,
      'results', jsonb_build_array(jsonb_build_object('restaurantId', p_restaurant_id,
                                                      'periodStart', v_period.start_date, 'reason', 'no_feedback_in_period')));
  end if;
  select * into v_existing from public.ai_summaries s
  where s.restaurant_id = p_restaurant_id and s.period_type = 'current_weekly' and s.period_start = v_period.start_date
  order by s.created_at desc limit 1;
  if found and v_existing.feedback_count = v_count then
    return jsonb_build_object('success', true, 'generatedCount', 0, 'failedCount', 0, 'skippedCount', 1,
      'results', jsonb_build_array(jsonb_build_object('restaurantId', p_restaurant_id, 'periodStart', v_period.start_date,
                                                      'reason', 'already_generated', 'summaryId', v_existing.id)));
  end if;

  v_summary := devserver.build_summary(p_restaurant_id, v_period.period_start, v_now + interval '1 microsecond');
  delete from public.ai_summaries s
  where s.restaurant_id = p_restaurant_id and s.period_type = 'current_weekly' and s.period_start = v_period.start_date;
  insert into public.ai_summaries (restaurant_id, period_type, period_start, period_end, summary_text, topics,
                                   highlights, avg_rating, feedback_count)
  values (p_restaurant_id, 'current_weekly', v_period.start_date, v_period.end_date, v_summary ->> 'summary_text',
          v_summary -> 'topics', v_summary -> 'highlights', (v_summary ->> 'avg_rating')::numeric,
          (v_summary ->> 'feedback_count')::int)
  returning id into v_id;
  return jsonb_build_object('success', true, 'generatedCount', 1, 'failedCount', 0, 'skippedCount', 0,
    'results', jsonb_build_array(jsonb_build_object('restaurantId', p_restaurant_id, 'periodStart', v_period.start_date,
                                                    'reason', 'generated', 'summaryId', v_id)));
end
$$;
