-- Roles, extensions and schemas. Every file under sql/ runs at cluster creation and again at start whenever
-- the bundle changed, so each statement must be safe to run twice.

do $$
begin
  if not exists (select 1 from pg_roles where rolname = 'anon') then
    create role anon nologin noinherit;
  end if;
  if not exists (select 1 from pg_roles where rolname = 'authenticated') then
    create role authenticated nologin noinherit;
  end if;
end
$$;

create extension if not exists pgcrypto;

create schema if not exists auth;
create schema if not exists devserver;

revoke create on schema public from public;
grant usage on schema public to anon, authenticated;
grant usage on schema auth to anon, authenticated;
-- Only the helper functions that row policies and the feed call are granted below; the schema's tables stay private.
grant usage on schema devserver to authenticated;
