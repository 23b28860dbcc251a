-- Grants and row-level policies. An owner reads and writes only the rows of their own restaurants and their
-- own settings row; guests' feedback and the AI summaries are written by the service (no insert or update
-- grant), the owner may read and delete them. app_urls and app_versions are readable by everyone.

revoke all on all tables in schema public from anon, authenticated;

grant select on public.app_urls, public.app_versions to anon, authenticated;
grant select, insert, update, delete on public.restaurants, public.restaurant_tables, public.restaurant_qr_designs,
  public.restaurant_feedback_filter_presets, public.user_settings to authenticated;
grant select, delete on public.feedbacks, public.ai_summaries to authenticated;

-- True when the restaurant belongs to the caller. Security definer so that policies of other tables can ask
-- without depending on the caller's view of restaurants.
create or replace function devserver.owns_restaurant(p_restaurant_id uuid) returns boolean
language sql stable security definer set search_path = pg_catalog, public
as $$
  select exists (select 1 from public.restaurants r where r.id = p_restaurant_id and r.owner_id = auth.uid())
$$;
revoke all on function devserver.owns_restaurant(uuid) from public;
grant execute on function devserver.owns_restaurant(uuid) to authenticated;

alter table public.restaurants enable row level security;
alter table public.restaurant_tables enable row level security;
alter table public.restaurant_qr_designs enable row level security;
alter table public.restaurant_feedback_filter_presets enable row level security;
alter table public.feedbacks enable row level security;
alter table public.ai_summaries enable row level security;
alter table public.user_settings enable row level security;
alter table public.app_urls enable row level security;
alter table public.app_versions enable row level security;

drop policy if exists owner_all on public.restaurants;
create policy owner_all on public.restaurants for all to authenticated
  using (owner_id = auth.uid()) with check (owner_id = auth.uid());

drop policy if exists owner_all on public.restaurant_tables;
create policy owner_all on public.restaurant_tables for all to authenticated
  using (devserver.owns_restaurant(restaurant_id)) with check (devserver.owns_restaurant(restaurant_id));

drop policy if exists owner_all on public.restaurant_qr_designs;
create policy owner_all on public.restaurant_qr_designs for all to authenticated
  using (devserver.owns_restaurant(restaurant_id)) with check (devserver.owns_restaurant(restaurant_id));

drop policy if exists owner_all on public.restaurant_feedback_filter_presets;
create policy owner_all on public.restaurant_feedback_filter_presets for all to authenticated
  using (devserver.owns_restaurant(restaurant_id)) with check (devserver.owns_restaurant(restaurant_id));

-- Feedback and summaries can be many rows per restaurant: their policies name the owner's restaurants in a
-- subquery, which PostgreSQL runs once per statement, instead of calling a function for every row.
drop policy if exists owner_read on public.feedbacks;
create policy owner_read on public.feedbacks for select to authenticated
  using (restaurant_id in (select r.id from public.restaurants r where r.owner_id = auth.uid()));
drop policy if exists owner_delete on public.feedbacks;
create policy owner_delete on public.feedbacks for delete to authenticated
  using (restaurant_id in (select r.id from public.restaurants r where r.owner_id = auth.uid()));

drop policy if exists owner_read on public.ai_summaries;
create policy owner_read on public.ai_summaries for select to authenticated
  using (restaurant_id in (select r.id from public.restaurants r where r.owner_id = auth.uid()));
drop policy if exists owner_delete on public.ai_summaries;
create policy owner_delete on public.ai_summaries for delete to authenticated
  using (restaurant_id in (select r.id from public.restaurants r where r.owner_id = auth.uid()));

-- The selected restaurant must be one of the owner's: otherwise the answer would tell whether a foreign id
-- exists, and the foreign restaurant's deletion would change this row.
drop policy if exists own_row on public.user_settings;
create policy own_row on public.user_settings for all to authenticated
  using (user_id = auth.uid())
  with check (user_id = auth.uid()
              and (selected_restaurant_id is null or devserver.owns_restaurant(selected_restaurant_id)));

drop policy if exists read_all on public.app_urls;
create policy read_all on public.app_urls for select to anon, authenticated using (true);
drop policy if exists read_all on public.app_versions;
create policy read_all on public.app_versions for select to anon, authenticated using (true);
