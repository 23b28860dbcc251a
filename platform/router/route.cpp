/*
 * Keeps a route's pattern, builders, child routes and flags in one immutable shared definition, so
 * copying a PRoute copies only a pointer and the definition's address serves as the route's
 * identity. The path constructor requires a page builder and leaves the shell builder empty; the
 * shell constructor leaves the path empty and requires a shell builder.
 */
#include "platform/router/route.h"

#include "platform/errors/exceptions.h"

struct PRoute::Definition
{
    QString path;
    Builder builder;
    ShellBuilder shellBuilder;
    QList<PRoute> routes;
    Flags flags;
};

PRoute::PRoute(QString path, Builder builder, QList<PRoute> routes, Flags flags)
    : d(std::make_shared<const Definition>(
          Definition{std::move(path), std::move(builder), {}, std::move(routes), flags}))
{
    if (!d->builder)
        throw PArgumentError(QStringLiteral("A route needs a page builder"), QStringLiteral("builder"), d->path);
}

PRoute::PRoute(ShellBuilder shellBuilder, QList<PRoute> routes)
    : d(std::make_shared<const Definition>(Definition{{}, {}, std::move(shellBuilder), std::move(routes), {}}))
{
    if (!d->shellBuilder)
        throw PArgumentError(QStringLiteral("A shell route needs a shell builder"), QStringLiteral("builder"));
}

// Path routes never carry a shell builder, so this flag alone separates the two kinds.
bool PRoute::isShell() const
{
    return static_cast<bool>(d->shellBuilder);
}

const QString &PRoute::path() const
{
    return d->path;
}

const QList<PRoute> &PRoute::routes() const
{
    return d->routes;
}

const PRoute::Builder &PRoute::builder() const
{
    return d->builder;
}

const PRoute::ShellBuilder &PRoute::shellBuilder() const
{
    return d->shellBuilder;
}

PRoute::Flags PRoute::flags() const
{
    return d->flags;
}

// Copies of one route share this address; two routes built separately differ even with equal
// contents.
const void *PRoute::id() const
{
    return d.get();
}
