/*
 * Converts drug, formula and term rows to and from value lists, and builds the text that picking a
 * phrase or drug produces. Each row type lists its fields as an array of pointers; valuesOf()
 * reads through it and fill() writes through it, and the insert, read and update functions pass
 * the result on with the matching table layout. The two text functions at the end work on strings
 * alone and touch no database.
 */
#include "store/reference_rows.h"

#include "platform/db/database.h"

namespace qm {

namespace {

// N comes from the array itself, so a field added to a row's arrays is carried without changing a
// count here.
template <std::size_t N> RowValues valuesOf(const QString *const (&fields)[N]) {
    RowValues v;
    v.reserve(qsizetype(N));
    for (const QString *f : fields)
        v << nullableText(*f);
    return v;
}

// The reverse of valuesOf(): value i goes to field i. A row type's two arrays must therefore list
// the same fields in the same order, or texts land in the wrong field without any error.
template <std::size_t N> void fill(QString *const (&fields)[N], const RowValues &v) {
    for (std::size_t i = 0; i < N; ++i)
        *fields[i] = textOrNull(v.value(qsizetype(i)));
}

// Row must offer a static fromValues(key, values). The key is passed along because the values do
// not contain it.
template <typename Row> std::optional<Row> readTyped(Database &db, const TableLayout &table, qint64 key) {
    const std::optional<RowValues> values = readRow(db, table, key);
    if (!values)
        return std::nullopt;
    return Row::fromValues(key, *values);
}

} // namespace

RowValues DrugRow::toValues() const {
    const QString *const f[] = {&name, &code, &initials, &strength, &unit, &usage};
    return valuesOf(f);
}

DrugRow DrugRow::fromValues(qint64 key, const RowValues &values) {
    DrugRow r;
    r.key = key;
    QString *const f[] = {&r.name, &r.code, &r.initials, &r.strength, &r.unit, &r.usage};
    fill(f, values);
    return r;
}

RowValues FormulaRow::toValues() const {
    const QString *const f[] = {&name, &initials, &diagnosis, &text};
    return valuesOf(f);
}

FormulaRow FormulaRow::fromValues(qint64 key, const RowValues &values) {
    FormulaRow r;
    r.key = key;
    QString *const f[] = {&r.name, &r.initials, &r.diagnosis, &r.text};
    fill(f, values);
    return r;
}

RowValues TermRow::toValues() const {
    const QString *const f[] = {&name, &initials, &kind};
    return valuesOf(f);
}

TermRow TermRow::fromValues(qint64 key, const RowValues &values) {
    TermRow r;
    r.key = key;
    QString *const f[] = {&r.name, &r.initials, &r.kind};
    fill(f, values);
    return r;
}

qint64 insertDrug(Database &db, const DrugRow &row) {
    return insertRow(db, drugTable(), row.toValues());
}
std::optional<DrugRow> readDrug(Database &db, qint64 key) {
    return readTyped<DrugRow>(db, drugTable(), key);
}
qint64 insertFormula(Database &db, const FormulaRow &row) {
    return insertRow(db, formulaTable(), row.toValues());
}
std::optional<FormulaRow> readFormula(Database &db, qint64 key) {
    return readTyped<FormulaRow>(db, formulaTable(), key);
}
qint64 insertTerm(Database &db, const TermRow &row) {
    return insertRow(db, termTable(), row.toValues());
}
std::optional<TermRow> readTerm(Database &db, qint64 key) {
    return readTyped<TermRow>(db, termTable(), key);
}

// Every field is handed over, null ones included, so start from a row obtained with readDrug()
// rather than one holding just the changed fields.
bool updateDrug(Database &db, const DrugRow &row) {
    return updateRow(db, drugTable(), row.key, row.toValues());
}
bool updateFormula(Database &db, const FormulaRow &row) {
    return updateRow(db, formulaTable(), row.key, row.toValues());
}
// Has a statement of its own because toValues() would also supply the kind, which the caller does
// not pass here.
bool updateTermPhrase(Database &db, qint64 key, const QString &name, const QString &initials) {
    return db.exec(QStringLiteral("update Tbset set 名称 = :mc, 拼音 = :py where 序号 = :key"),
                   {{QStringLiteral(":mc"), nullableText(name)},
                    {QStringLiteral(":py"), nullableText(initials)},
                    {QStringLiteral(":key"), key}}) > 0;
}

QString withPickedTerm(const QString &kind, const QString &current, const QString &phrase) {
    // An empty text takes the phrase alone, which avoids a leading dot; otherwise "a" and "b" give
    // "a.b".
    if (kind == term_kind::Address || current.isEmpty())
        return phrase;
    return current + QLatin1Char('.') + phrase;
}

// Gives just the addition, unlike withPickedTerm(), which gives the whole new text.
QString textAddedByDrug(const QString &current, const QString &name, const QString &strength,
                        const QString &usage, bool herbal, int usageIndent) {
    // Strength and usageIndent play no part here. Herb "A" with usage "10g" gives "A10g" in an
    // empty text, and the same preceded by four blanks in any other.
    if (herbal)
        return (current.isEmpty() ? QString() : QStringLiteral("    ")) + name + usage;
    QString added;
    // A text ending in CR LF also ends in '\n', so no blank line arises.
    if (!current.isEmpty() && !current.endsWith(QLatin1Char('\n')))
        added = QStringLiteral("\n");
    added += name + QStringLiteral("  ") + strength;
    // With an indent of 3, "A", "5mg" and usage "x" give "A  5mg", then a line of three blanks and
    // "用法:x". No line break is added at the end; the next call supplies it.
    if (!usage.isEmpty())
        added += QLatin1Char('\n') + QString(usageIndent, QLatin1Char(' ')) + QStringLiteral("用法:") + usage;
    return added;
}

} // namespace qm
