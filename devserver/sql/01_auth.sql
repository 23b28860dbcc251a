-- Accounts of the auth service. Written only by the server itself (never reachable through /rest/v1).

create table if not exists auth.users (
  id                   uuid primary key default gen_random_uuid(),
  aud                  text not null default 'authenticated',
  role                 text not null default 'authenticated',
  email                text not null,
  encrypted_password   text,
  email_confirmed_at   timestamptz,
  confirmation_sent_at timestamptz,
  recovery_sent_at     timestamptz,
  email_change         text,
  email_change_sent_at timestamptz,
  last_sign_in_at      timestamptz,
  raw_app_meta_data    jsonb not null default '{"provider": "email", "providers": ["email"]}',
  raw_user_meta_data   jsonb not null default '{}',
  created_at           timestamptz not null default now(),
  updated_at           timestamptz not null default now()
);
create unique index if not exists users_email_key on auth.users (lower(email));

create table if not exists auth.sessions (
  id           uuid primary key default gen_random_uuid(),
  user_id      uuid not null references auth.users (id) on delete cascade,
  aal          text not null default 'aal1',
  amr_method   text not null default 'password',
  created_at   timestamptz not null default now(),
  updated_at   timestamptz not null default now(),
  refreshed_at timestamptz
);
create index if not exists sessions_user_id_idx on auth.sessions (user_id);

-- Refresh tokens are kept as SHA-256 hashes; the token itself only travels to the client.
create table if not exists auth.refresh_tokens (
  id          bigint generated always as identity primary key,
  token_hash  text not null unique,
  parent_hash text,
  session_id  uuid not null references auth.sessions (id) on delete cascade,
  user_id     uuid not null references auth.users (id) on delete cascade,
  revoked     boolean not null default false,
  created_at  timestamptz not null default now(),
  updated_at  timestamptz not null default now()
);
create index if not exists refresh_tokens_session_idx on auth.refresh_tokens (session_id);
-- The token is derived from this random seed with a key of the data folder (see the auth service), so that a
-- refresh repeated within the reuse interval can be answered with the token in use.
alter table auth.refresh_tokens add column if not exists token_seed text;

-- PKCE flows: the challenge given with a sign-up or recovery, and the auth code handed out by the verify redirect.
create table if not exists auth.flow_state (
  id                    uuid primary key default gen_random_uuid(),
  user_id               uuid references auth.users (id) on delete cascade,
  code_challenge        text not null,
  code_challenge_method text not null,
  authentication_method text not null,
  auth_code             text unique,
  auth_code_issued_at   timestamptz,
  created_at            timestamptz not null default now(),
  updated_at            timestamptz not null default now()
);

-- One-time tokens sent by mail. secret_hash is the SHA-256 (hex) of the secret that the mail carries
-- (a token hash of the verify link, or the opaque token of an account action), never the secret itself.
create table if not exists auth.one_time_tokens (
  id            uuid primary key default gen_random_uuid(),
  user_id       uuid not null references auth.users (id) on delete cascade,
  token_type    text not null,
  secret_hash   text not null,
  relates_to    text not null,
  flow_state_id uuid references auth.flow_state (id) on delete cascade,
  created_at    timestamptz not null default now()
);
-- Wrong tries of the six-digit code that the mail carries; the code is void after a few.
alter table auth.one_time_tokens add column if not exists failed_attempts integer not null default 0;
create index if not exists one_time_tokens_secret_idx on auth.one_time_tokens (secret_hash);
create index if not exists one_time_tokens_relates_idx on auth.one_time_tokens (lower(relates_to), token_type);

-- Failed password grants per address, kept for the rate limit of the password grant.
create table if not exists auth.password_failures (
  email     text not null,
  failed_at timestamptz not null default now()
);
create index if not exists password_failures_email_idx on auth.password_failures (email, failed_at);
create index if not exists one_time_tokens_user_idx on auth.one_time_tokens (user_id, token_type);

-- The half of a pending e-mail change (its token type) whose link or code was confirmed first; null while
-- neither was. The change completes only when the other half is confirmed as well.
alter table auth.users add column if not exists email_change_confirmed text;

-- The last mail of each kind to an address, kept for the minimum interval between two of them. Requests that
-- mail nothing (an unknown address, a confirmed one signing up again) are recorded alike, so that the interval
-- tells nobody which addresses have accounts.
create table if not exists auth.mail_sends (
  address text not null,
  kind    text not null,
  sent_at timestamptz not null default now(),
  primary key (address, kind)
);
create index if not exists mail_sends_sent_at_idx on auth.mail_sends (sent_at);

-- Token buckets of the limits on mails and on sign-up, recovery and resend requests: each holds up to its
-- capacity and refills at its rate; a mail or a request takes one token or is refused.
create table if not exists auth.rate_buckets (
  key        text primary key,
  tokens     double precision not null,
  updated_at timestamptz not null
);

-- Ends the pending e-mail change of a user, of either way of asking for it (the auth service's two mails, or
-- the account functions' request and confirmation links): the address it would change to and every link and
-- code mailed for it.
create or replace function auth.cancel_email_change(p_user_id uuid) returns void
language sql
as $$
  update auth.users set email_change = null, email_change_sent_at = null, email_change_confirmed = null
   where id = p_user_id and (email_change is not null or email_change_confirmed is not null);
  delete from auth.one_time_tokens
   where user_id = p_user_id
     and token_type in ('email_change_token_current', 'email_change_token_new', 'email_change_request', 'email_change_confirm');
$$;
revoke all on function auth.cancel_email_change(uuid) from public;

-- Starts a change of a user's address to p_email, in place of any change pending before.
create or replace function auth.begin_email_change(p_user_id uuid, p_email text) returns void
language sql
as $$
  select auth.cancel_email_change(p_user_id);
  update auth.users set email_change = p_email, email_change_sent_at = now(), updated_at = now() where id = p_user_id;
$$;
revoke all on function auth.begin_email_change(uuid, text) from public;

-- Moves a user to the address p_email (confirmed by the change) and ends the change pending.
create or replace function auth.complete_email_change(p_user_id uuid, p_email text) returns void
language sql
as $$
  update auth.users set email = p_email, email_confirmed_at = coalesce(email_confirmed_at, now()), updated_at = now()
   where id = p_user_id;
  select auth.cancel_email_change(p_user_id);
$$;
revoke all on function auth.complete_email_change(uuid, text) from public;

-- The caller's user id, from the claims that the REST gateway sets for the transaction.
create or replace function auth.uid() returns uuid
language sql stable
as $$
  select coalesce(
    nullif(current_setting('request.jwt.claim.sub', true), ''),
    (nullif(current_setting('request.jwt.claims', true), '')::jsonb ->> 'sub')
  )::uuid
$$;

create or replace function auth.role() returns text
language sql stable
as $$
  select coalesce(
    nullif(current_setting('request.jwt.claim.role', true), ''),
    (nullif(current_setting('request.jwt.claims', true), '')::jsonb ->> 'role')
  )
$$;

create or replace function auth.jwt() returns jsonb
language sql stable
as $$
  select coalesce(nullif(current_setting('request.jwt.claims', true), ''), '{}')::jsonb
$$;

revoke all on function auth.uid(), auth.role(), auth.jwt() from public;
grant execute on function auth.uid(), auth.role(), auth.jwt() to anon, authenticated;

-- The user object of the auth API.
create or replace function auth.user_json(p_user_id uuid) returns jsonb
language sql stable
as $$
  select jsonb_strip_nulls(jsonb_build_object(
           'email_confirmed_at', u.email_confirmed_at,
           'confirmed_at', u.email_confirmed_at,
           'confirmation_sent_at', u.confirmation_sent_at,
           'recovery_sent_at', u.recovery_sent_at,
           'new_email', u.email_change,
           'email_change_sent_at', u.email_change_sent_at,
           'last_sign_in_at', u.last_sign_in_at))
      || jsonb_build_object(
           'id', u.id,
           'aud', u.aud,
           'role', u.role,
           'email', u.email,
           'phone', '',
           'app_metadata', u.raw_app_meta_data,
           'user_metadata', u.raw_user_meta_data,
           'identities', jsonb_build_array(jsonb_build_object(
             'identity_id', u.id,
             'id', u.id::text,
             'user_id', u.id,
             'identity_data', jsonb_build_object('email', u.email, 'email_verified', u.email_confirmed_at is not null,
                                                 'phone_verified', false, 'sub', u.id::text),
             'provider', 'email',
             'last_sign_in_at', u.last_sign_in_at,
             'created_at', u.created_at,
             'updated_at', u.updated_at,
             'email', u.email)),
           'created_at', u.created_at,
           'updated_at', u.updated_at,
           'is_anonymous', false)
  from auth.users u
  where u.id = p_user_id
$$;
revoke all on function auth.user_json(uuid) from public;

-- The answer to a sign-up of an address that has a confirmed account: a user that does not exist, the one the
-- sign-up made up to cost what a sign-up of a new address costs (a new id, the data given, rolled back after; see
-- the auth service), shown with the address asked for and without identities. It has the fields, the value forms
-- and the timestamps' format of the answer to a new address (auth.user_json above, of a user whose confirmation
-- mail was just sent) and is made as that one is made.
drop function if exists auth.signup_stub_json(text, jsonb);
create or replace function auth.signup_stub_json(p_made_up_user_id uuid, p_email text) returns jsonb
language sql stable
as $$
  select auth.user_json(p_made_up_user_id) || jsonb_build_object('email', p_email, 'identities', '[]'::jsonb)
$$;
revoke all on function auth.signup_stub_json(uuid, text) from public;
