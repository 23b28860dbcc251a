-- RPC functions of /rest/v1/rpc. They run with the caller's rights (security invoker), so the row policies
-- decide what they may see and change.

-- The issue signal of one feedback for one category: the guest marked the category negative, or the AI
-- analysis mentions the category with a negative or mixed verdict. A positive tag never counts, nor does a
-- verdict on a category that the analysis does not mark as mentioned.
create or replace function devserver.has_issue_signal(p_negative_tags text[], p_ai jsonb, p_category text)
returns boolean
language sql immutable
as $$
  select coalesce(p_category = any (coalesce(p_negative_tags, '{}')), false)
      or coalesce(jsonb_typeof(p_ai -> 'categories' -> p_category) = 'object'
                  and (p_ai -> 'categories' -> p_category -> 'mentioned') = 'true'::jsonb
                  and (p_ai -> 'categories' -> p_category ->> 'polarity') in ('negative', 'mixed'), false)
$$;

-- Any signal for a category: a positive tag, a negative tag or an AI mention.
create or replace function devserver.has_category_signal(p_tags text[], p_negative_tags text[], p_ai jsonb,
                                                         p_category text)
returns boolean
language sql immutable
as $$
  select coalesce(p_category = any (coalesce(p_tags, '{}')), false)
      or coalesce(p_category = any (coalesce(p_negative_tags, '{}')), false)
      or coalesce(jsonb_typeof(p_ai -> 'categories' -> p_category) = 'object'
                  and (p_ai -> 'categories' -> p_category -> 'mentioned') = 'true'::jsonb, false)
$$;

revoke all on function devserver.has_issue_signal(text[], jsonb, text) from public;
revoke all on function devserver.has_category_signal(text[], text[], jsonb, text) from public;
grant execute on function devserver.has_issue_signal(text[], jsonb, text) to authenticated;
grant execute on function devserver.has_category_signal(text[], text[], jsonb, text) to authenticated;

-- One page of a restaurant's feedback, newest first (created_at, then id, both descending). The next page
-- starts strictly after the cursor (p_cursor_created_at, p_cursor_id) of the last row shown.
--
-- Filters, all ANDed:
--   p_category      only feedback with a signal for the category (positive tag, negative tag or AI mention);
--   p_rating        only that star rating;
--   p_table_id      only that table;
--   p_since         created at or after this instant.
-- Sentiment scopes (p_polarity_scope):
--   all             every row;
--   positiveOnly    rating 4 or 5;
--   neutralOnly     rating 3;
--   negativeOnly    rating 1 or 2;
--   issueEvidence   rows that carry the issue signal (negative tag, or an AI mention with a negative or mixed
--                   verdict) for p_category, or for any of the five categories when no category is given.
-- p_limit is clamped to 1..100 (null means 20). Unknown scopes or categories fail with 22023.
create or replace function public.feedback_feed_page(
  p_restaurant_id     uuid,
  p_category          text default null,
  p_polarity_scope    text default 'all',
  p_rating            integer default null,
  p_table_id          uuid default null,
  p_since             timestamptz default null,
  p_cursor_created_at timestamptz default null,
  p_cursor_id         uuid default null,
  p_limit             integer default 20)
returns setof public.feedbacks
language plpgsql stable security invoker set search_path = pg_catalog, public
as $$
declare
  v_scope text := coalesce(p_polarity_scope, 'all');
  v_categories constant text[] := array['food', 'drinks', 'service', 'atmosphere', 'value'];
begin
  if v_scope not in ('all', 'positiveOnly', 'neutralOnly', 'negativeOnly', 'issueEvidence') then
    raise exception using errcode = '22023', message = format('unknown polarity scope "%s"', v_scope);
  end if;
  if p_category is not null and not (p_category = any (v_categories)) then
    raise exception using errcode = '22023', message = format('unknown category "%s"', p_category);
  end if;

  return query
    select f.*
    from public.feedbacks f
    where f.restaurant_id = p_restaurant_id
      and (p_category is null
           or devserver.has_category_signal(f.tags, f.negative_tags, f.ai_analysis, p_category))
      and (p_rating is null or f.rating = p_rating)
      and (p_table_id is null or f.table_id = p_table_id)
      and (p_since is null or f.created_at >= p_since)
      and (p_cursor_created_at is null
           or (case when p_cursor_id is null then f.created_at < p_cursor_created_at
                    else (f.created_at, f.id) < (p_cursor_created_at, p_cursor_id) end))
      and (case v_scope
             when 'positiveOnly' then f.rating >= 4
             when 'neutralOnly' then f.rating = 3
             when 'negativeOnly' then f.rating <= 2
             when 'issueEvidence' then
               case when p_category is not null
                    then devserver.has_issue_signal(f.negative_tags, f.ai_analysis, p_category)
                    else exists (select 1 from unnest(v_categories) c
                                 where devserver.has_issue_signal(f.negative_tags, f.ai_analysis, c)) end
             else true end)
    order by f.created_at desc, f.id desc
    limit least(greatest(coalesce(p_limit, 20), 1), 100);
end
$$;

-- Creates one table per label, in label order, and returns the new rows in that order. Creation times grow
-- by one microsecond per row so that ordering by created_at keeps the label order.
create or replace function public.create_restaurant_tables_bulk(p_restaurant_id uuid, p_labels text[])
returns setof public.restaurant_tables
language plpgsql volatile security invoker set search_path = pg_catalog, public
as $$
declare
  v_base timestamptz := clock_timestamp();
begin
  if coalesce(cardinality(p_labels), 0) > 500 then
    raise exception using errcode = '22023', message = 'at most 500 tables can be created at once';
  end if;
  return query
    with inserted as (
      insert into public.restaurant_tables (restaurant_id, label, created_at)
      select p_restaurant_id, l.label, v_base + (l.ord - 1) * interval '1 microsecond'
      from unnest(coalesce(p_labels, '{}')) with ordinality as l(label, ord)
      returning *)
    select * from inserted order by inserted.created_at, inserted.id;
end
$$;

-- Stores a design of a restaurant and returns its row. p_design_id names the row to update; when it names no
-- design of the restaurant, the current default design is updated if p_reuse_default_when_missing is true, else
-- a new row is inserted. With p_is_default true the row becomes the restaurant's only default design.
-- An "id" inside p_design is dropped: the row's id is authoritative.
create or replace function public.upsert_restaurant_qr_design(
  p_restaurant_id               uuid,
  p_design_id                   uuid,
  p_name                        text,
  p_design                      jsonb,
  p_is_default                  boolean default true,
  p_reuse_default_when_missing  boolean default false)
returns public.restaurant_qr_designs
language plpgsql volatile security invoker set search_path = pg_catalog, public
as $$
declare
  v_row    public.restaurant_qr_designs;
  v_id     uuid;
  v_name   text := coalesce(nullif(btrim(p_name), ''), 'QR design');
  v_design jsonb := coalesce(p_design, '{}'::jsonb);
begin
  -- Locks the restaurant row, so concurrent saves of one restaurant take turns; invisible when not owned.
  perform 1 from public.restaurants r where r.id = p_restaurant_id for update;
  if not found then
    raise exception using errcode = '42501', message = 'restaurant not found for the current user';
  end if;
  if jsonb_typeof(v_design) <> 'object' then
    raise exception using errcode = '22023', message = 'p_design must be a JSON object';
  end if;
  v_design := v_design - 'id';

  if p_design_id is not null then
    select d.id into v_id from public.restaurant_qr_designs d
    where d.id = p_design_id and d.restaurant_id = p_restaurant_id;
  end if;
  if v_id is null and coalesce(p_reuse_default_when_missing, false) then
    select d.id into v_id from public.restaurant_qr_designs d
    where d.restaurant_id = p_restaurant_id and d.is_default;
  end if;

  if coalesce(p_is_default, false) then
    update public.restaurant_qr_designs d set is_default = false
    where d.restaurant_id = p_restaurant_id and d.is_default and d.id is distinct from v_id;
  end if;

  if v_id is null then
    insert into public.restaurant_qr_designs (restaurant_id, name, design, is_default)
    values (p_restaurant_id, v_name, v_design, coalesce(p_is_default, false))
    returning * into v_row;
  else
    update public.restaurant_qr_designs d
    set name = v_name, design = v_design, is_default = coalesce(p_is_default, d.is_default)
    where d.id = v_id
    returning * into v_row;
  end if;
  return v_row;
end
$$;

-- Deletes one design of a restaurant; a design that is already gone is not an error.
create or replace function public.delete_restaurant_qr_design(p_restaurant_id uuid, p_design_id uuid)
returns void
language plpgsql volatile security invoker set search_path = pg_catalog, public
as $$
begin
  perform 1 from public.restaurants r where r.id = p_restaurant_id;
  if not found then
    raise exception using errcode = '42501', message = 'restaurant not found for the current user';
  end if;
  delete from public.restaurant_qr_designs d where d.id = p_design_id and d.restaurant_id = p_restaurant_id;
end
$$;

-- Deletes a restaurant of the caller with everything that belongs to it (tables, designs, presets, feedback,
-- summaries cascade; a settings row that selected it is set to null). This server keeps no billing, so there
-- is nothing to reconcile. A restaurant that is not the caller's, or is gone, fails with P0001.
create or replace function public.delete_restaurant_with_billing_reconcile(p_restaurant_id uuid)
returns void
language plpgsql volatile security invoker set search_path = pg_catalog, public
as $$
begin
  delete from public.restaurants r where r.id = p_restaurant_id;
  if not found then
    raise exception using errcode = 'P0001', message = 'Restaurant not found';
  end if;
end
$$;

revoke all on function public.feedback_feed_page(uuid, text, text, integer, uuid, timestamptz, timestamptz, uuid, integer) from public;
revoke all on function public.create_restaurant_tables_bulk(uuid, text[]) from public;
revoke all on function public.upsert_restaurant_qr_design(uuid, uuid, text, jsonb, boolean, boolean) from public;
revoke all on function public.delete_restaurant_qr_design(uuid, uuid) from public;
revoke all on function public.delete_restaurant_with_billing_reconcile(uuid) from public;
grant execute on function public.feedback_feed_page(uuid, text, text, integer, uuid, timestamptz, timestamptz, uuid, integer) to authenticated;
grant execute on function public.create_restaurant_tables_bulk(uuid, text[]) to authenticated;
grant execute on function public.upsert_restaurant_qr_design(uuid, uuid, text, jsonb, boolean, boolean) to authenticated;
grant execute on function public.delete_restaurant_qr_design(uuid, uuid) to authenticated;
grant execute on function public.delete_restaurant_with_billing_reconcile(uuid) to authenticated;
