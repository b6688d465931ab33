#pragma once

#include "platform/db/database.h"

#include <QByteArrayView>
#include <QHash>
#include <QStringView>

#include <functional>
#include <memory>
#include <span>

namespace qm {

// What an engine does for a prepared statement; each engine has its form.
class StatementForm {
  public:
    virtual ~StatementForm() = default;
    virtual void bind(const QString &name, const QVariant &value) = 0;
    virtual bool next() = 0;
    virtual qint64 exec() = 0;
    virtual void reset() = 0;
    virtual void runEach(const QString &name, std::span<const qint64> values,
                         const std::function<void(bool found)> &row) = 0;
    virtual int columnCount() = 0;
    virtual QString columnName(int column) = 0;
    virtual QVariant value(int column) const = 0;
    virtual bool isNull(int column) const = 0;
    virtual qint64 int64(int column) const = 0;
    virtual QStringView utf16(int column) const = 0;
    virtual QByteArrayView utf8(int column) const = 0;
};

// A prepared statement with values bound by ":name".
class Statement {
  public:
    explicit Statement(std::unique_ptr<StatementForm> form);
    Statement(Statement &&other) noexcept;
    Statement &operator=(Statement &&other) noexcept;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    ~Statement();

    Statement &bind(const QString &name, const QVariant &value) {
        form_->bind(name, value);
        return *this;
    }
    Statement &bindAll(const Params &params);

    // Steps to the next row; false when the rows are exhausted.
    bool next() { return form_->next(); }
    // Runs to completion; gives the number of rows changed.
    qint64 exec() { return form_->exec(); }
    // Rewinds so the statement can run again with new values.
    void reset() { form_->reset(); }
    // Runs the statement once for each of `values`, bound to the placeholder
    // `name`, and hands each run's first row to `row` (false: the run found
    // none), in order, the row readable with value() meanwhile; its other
    // values stay bound as they are. For a page of rows read by key: on the
    // server the runs travel together, one round trip for all. Throws
    // DbError; then no later run is handed over.
    void runEach(const QString &name, std::span<const qint64> values,
                 const std::function<void(bool found)> &row) {
        form_->runEach(name, values, row);
    }

    int columnCount() const { return form_->columnCount(); }
    QString columnName(int column) const { return form_->columnName(column); }
    int columnIndex(const QString &name) const;
    QVariant value(int column) const { return form_->value(column); }
    // Quick reads for scans of many rows, without a QVariant per value.
    bool isNull(int column) const { return form_->isNull(column); }
    qint64 int64(int column) const { return form_->int64(column); }
    // The column's text as UTF-16, valid until the next step; empty for null.
    QStringView utf16(int column) const { return form_->utf16(column); }
    // The column's text as stored (UTF-8), valid until the next step; a null
    // data pointer for null.
    QByteArrayView utf8(int column) const { return form_->utf8(column); }
    QVariant value(const QString &name) const;
    // Text of a column, empty for null.
    QString text(const QString &name) const { return value(name).toString(); }

    // The engine's form, for the engine's own code.
    StatementForm &form() { return *form_; }

  private:
    std::unique_ptr<StatementForm> form_;
    mutable QHash<QString, int> columns_;
};

} // namespace qm
