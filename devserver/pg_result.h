#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

struct pg_result;

// The rows of one statement, read as text. Owns the libpq result.
class PPgResult
{
public:
    PPgResult() = default;
    explicit PPgResult(pg_result* result);

    int rowCount() const;
    int columnCount() const;
    int columnIndex(const char* name) const;
    bool isNull(int row, int column) const;
    QByteArray bytes(int row, int column) const;
    QString text(int row, int column) const;
    QString text(int row, const char* column) const;
    bool boolean(int row, int column) const;
    int integer(int row, int column) const;
    // Number of rows a data-changing statement affected.
    int affectedRows() const;

private:
    std::shared_ptr<pg_result> m_result;
};
