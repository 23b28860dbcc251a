-- The application's tables. Times are timestamptz (microsecond precision); the cluster runs in UTC.

create or replace function devserver.touch_updated_at() returns trigger
language plpgsql
as $$
begin
  new.updated_at := now();
  return new;
end
$$;

create table if not exists public.restaurants (
  id         uuid primary key default gen_random_uuid(),
  owner_id   uuid not null references auth.users (id) on delete cascade,
  name       text not null,
  logo_url   text,
  settings   jsonb,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create index if not exists restaurants_owner_idx on public.restaurants (owner_id, created_at);

create table if not exists public.restaurant_tables (
  id            uuid primary key default gen_random_uuid(),
  restaurant_id uuid not null references public.restaurants (id) on delete cascade,
  label         text not null,
  qr_code_token uuid not null unique default gen_random_uuid(),
  created_at    timestamptz not null default now()
);
create index if not exists restaurant_tables_restaurant_idx on public.restaurant_tables (restaurant_id, created_at);

-- A restaurant's name and a table's label are bounded as the forms that write them are: at most 200 characters
-- (as much as a printed card shows). Checked for rows written from now on, so a folder that holds longer ones
-- still starts.
alter table public.restaurants drop constraint if exists restaurants_name_length;
alter table public.restaurants add constraint restaurants_name_length check (char_length(name) <= 200) not valid;
alter table public.restaurant_tables drop constraint if exists restaurant_tables_label_length;
alter table public.restaurant_tables add constraint restaurant_tables_label_length check (char_length(label) <= 200) not valid;

create table if not exists public.restaurant_qr_designs (
  id            uuid primary key default gen_random_uuid(),
  restaurant_id uuid not null references public.restaurants (id) on delete cascade,
  name          text not null default 'QR design',
  design        jsonb not null default '{}',
  is_default    boolean not null default false,
  created_at    timestamptz not null default now(),
  updated_at    timestamptz not null default now()
);
create index if not exists restaurant_qr_designs_restaurant_idx on public.restaurant_qr_designs (restaurant_id, created_at);
-- At most one default design per restaurant.
create unique index if not exists restaurant_qr_designs_one_default
  on public.restaurant_qr_designs (restaurant_id) where is_default;

create table if not exists public.restaurant_feedback_filter_presets (
  id            uuid primary key default gen_random_uuid(),
  restaurant_id uuid not null references public.restaurants (id) on delete cascade,
  name          text not null,
  filters       jsonb not null default '{}',
  created_at    timestamptz not null default now(),
  updated_at    timestamptz not null default now()
);
create index if not exists filter_presets_restaurant_idx
  on public.restaurant_feedback_filter_presets (restaurant_id, created_at);

-- Guest feedback. Rows are written by the guest page's service, never by the owner's client.
create table if not exists public.feedbacks (
  id            uuid primary key default gen_random_uuid(),
  restaurant_id uuid not null references public.restaurants (id) on delete cascade,
  table_id      uuid references public.restaurant_tables (id) on delete set null,
  rating        smallint not null check (rating between 1 and 5),
  comment       text,
  ip_hash       text,
  tags          text[] not null default '{}',
  negative_tags text[] not null default '{}',
  ai_analysis   jsonb,
  created_at    timestamptz not null default now()
);
create index if not exists feedbacks_feed_idx on public.feedbacks (restaurant_id, created_at desc, id desc);

create table if not exists public.ai_summaries (
  id             uuid primary key default gen_random_uuid(),
  restaurant_id  uuid not null references public.restaurants (id) on delete cascade,
  period_type    text not null,
  period_start   date not null,
  period_end     date not null,
  summary_text   text,
  topics         jsonb default '[]',
  highlights     jsonb default '[]',
  avg_rating     numeric(3, 2),
  feedback_count integer,
  created_at     timestamptz not null default now()
);
create index if not exists ai_summaries_restaurant_idx on public.ai_summaries (restaurant_id, period_type, period_start desc);
-- The summary generator writes "weekly" and "current_weekly" rows, but the table holds any period type, and its
-- lists may be null, as rows of the hosted service may.
alter table public.ai_summaries drop constraint if exists ai_summaries_period_type_check;
alter table public.ai_summaries alter column topics drop not null;
alter table public.ai_summaries alter column highlights drop not null;

create table if not exists public.user_settings (
  user_id                     uuid primary key references auth.users (id) on delete cascade,
  language                    text default 'en-US',
  newsletter_subscribed       boolean not null default false,
  email_weekly_summary        boolean not null default true,
  email_critical_alerts       boolean not null default true,
  weekly_summary_weekday      text not null default 'monday',
  weekly_summary_time_minutes integer not null default 540,
  timezone                    text,
  critical_rating_threshold   integer not null default 2,
  selected_restaurant_id      uuid references public.restaurants (id) on delete set null,
  created_at                  timestamptz not null default now(),
  updated_at                  timestamptz not null default now()
);

create table if not exists public.app_urls (
  id         uuid primary key default gen_random_uuid(),
  key        text not null unique,
  is_active  boolean not null default true,
  url_en     text,
  url_de     text,
  created_at timestamptz not null default now()
);

create table if not exists public.app_versions (
  id           bigint generated always as identity primary key,
  platform     text not null,
  version      text not null,
  build_number integer not null,
  is_public    boolean not null default false,
  released_at  timestamptz not null default now(),
  created_at   timestamptz not null default now()
);

do $$
declare
  t text;
begin
  foreach t in array array['restaurants', 'restaurant_qr_designs', 'restaurant_feedback_filter_presets', 'user_settings']
  loop
    execute format('drop trigger if exists touch_updated_at on public.%I', t);
    execute format('create trigger touch_updated_at before update on public.%I '
                   'for each row execute function devserver.touch_updated_at()', t);
  end loop;
end
$$;
