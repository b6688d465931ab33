/*
 * Turns the rows of a workbook into rows of the drug or the prescription table. RowMapping ties
 * the sheet's headings to the table's columns once, then converts each sheet row into values in
 * table order. The preview passes these to a RepeatedRowFinder and only counts; the import does
 * the same inside a Batch, inserts what is not skipped and ends with an audit entry. Trouble with
 * a cell, a row or the database travels as an exception out of the row loop and ends the whole
 * run, and importFailureReason() turns it into text for the user.
 */
#include "maintenance/workbook_import.h"

#include "platform/db/database.h"
#include "platform/money.h"
#include "platform/workbook/workbook_reader.h"
#include "store/audit_log.h"
#include "store/audited_rows.h"
#include "store/repeated_rows.h"
#include "store/table_layout.h"

#include <QFileInfo>

#include <optional>

namespace qm {

// The text is kept twice: as UTF-8 for what(), and as a QString so that it reaches the user
// without being decoded again.
ImportRowError::ImportRowError(const QString &text) : std::runtime_error(text.toStdString()), text_(text) {}

namespace {

ImportField field(const char *heading, const char *column) {
    return {QString::fromUtf8(heading), QString::fromUtf8(column)};
}

// The mapping, the inserter and the audit entry all take their table from here, so they agree on
// it and on the order of its columns.
const TableLayout &tableOf(ImportMode mode) {
    return mode == ImportMode::Drugs ? drugTable() : prescriptionTable();
}

// For row 5 of Sheet1 this gives “Sheet1 第 5 行”. Only the literal goes through arg(), so a percent
// sign in the sheet's name is left alone.
QString where(const HeadedSheet::Row &row) {
    return row.sheet + QStringLiteral(" 第 %1 行").arg(row.number);
}

// How each column of the table is filled from a sheet row.
class RowMapping {
  public:
    // Every heading of the mode must be in the sheet, even if its cells are empty; the first one
    // missing throws before any row is read.
    RowMapping(const HeadedSheet &sheet, ImportMode mode) : table_(tableOf(mode)) {
        sources_.fill(-1, table_.columns.size());
        headings_.resize(table_.columns.size());
        for (const ImportField &f : importFields(mode)) {
            const int column = sheet.column(f.heading);
            if (column < 0)
                throw ImportRowError(QStringLiteral("标题行缺少“%1”一栏。").arg(f.heading));
            // The index is used unchecked, so each column named in importFields() must exist in
            // the table's layout.
            const int target = table_.columnIndex(f.column);
            sources_[target] = column;
            headings_[target] = f.heading;
        }
    }

    // Gives one value for each table column, in table order, with a null where no heading fills
    // the column.
    RowValues values(const HeadedSheet::Row &row) const {
        RowValues values;
        values.reserve(sources_.size());
        for (int i = 0; i < sources_.size(); ++i) {
            if (sources_[i] < 0) {
                values << QVariant();
                continue;
            }
            QString text = row.cell(sources_[i]);
            // Comes before the split by column type, so fee cells are checked as well.
            checkCharacters(row, headings_[i], text);
            if (table_.columns[i].type == ColumnType::Money) {
                values << fee(row, headings_[i], text);
                continue;
            }
            if (text.isNull())
                text = QLatin1String(""); // an empty cell is an empty text, not a null
            values << QVariant(text);
        }
        return values;
    }

  private:
    // A NUL would be cut off with all after it by every reader of C strings
    // (the exporter among them), and half of a UTF-16 pair is no character
    // at all: such a text is refused, never stored cut or changed.
    static void checkCharacters(const HeadedSheet::Row &row, const QString &heading, const QString &text) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            if (c.isNull())
                throw ImportRowError(
                    where(row) + QStringLiteral("，“%1”一栏的文字中有空字符（NUL），"
                                                "存进去会被截断。请在电子表格程序中删去这个字符后再导入。")
                                     .arg(heading));
            // A character outside the basic plane takes two units: U+20BB7 is D842 DFB7. D842
            // looks ahead for a low half and DFB7 looks back for a high one, so both pass. A D842
            // at the end of the text, or a DFB7 at its start, has no partner and is refused.
            const bool paired = c.isHighSurrogate()  ? i + 1 < text.size() && text[i + 1].isLowSurrogate()
                                : c.isLowSurrogate() ? i > 0 && text[i - 1].isHighSurrogate()
                                                     : true;
            if (!paired)
                throw ImportRowError(where(row) +
                                     QStringLiteral("，“%1”一栏的文字中有损坏的字符（不成对的 UTF-16 "
                                                    "代理项）。请在电子表格程序中改正这个单元格后再导入。")
                                         .arg(heading));
        }
    }

    // A blank cell, or one with only spaces, gives a null, which keeps “no fee” apart from a fee
    // of zero. Text that parseMoney() cannot read stops the import and is quoted in the error.
    static QVariant fee(const HeadedSheet::Row &row, const QString &heading, const QString &text) {
        if (text.trimmed().isEmpty())
            return QVariant();
        const std::optional<Money> money = parseMoney(text);
        if (!money)
            throw ImportRowError(where(row) +
                                 QStringLiteral("，“%1”一栏的“%2”不是金额。").arg(heading, text));
        return QVariant(*money);
    }

    const TableLayout &table_;
    QList<int> sources_;   // sheet column of each table column, -1 when not imported
    QStringList headings_; // heading of each table column
};

RepeatedRowFinder finderFor(Database &db, ImportMode mode) {
    return mode == ImportMode::Drugs ? RepeatedRowFinder::forDrugs(db)
                                     : RepeatedRowFinder::forPrescriptions(db);
}

} // namespace

// Each pair is the sheet's heading, then the table's column; they differ in places, as 药品编码 fills
// 编码 and 医师 fills 医生. A pair added here becomes a heading that every workbook of that mode must
// have. The lists are built on first use and live on, so the reference stays valid.
const QList<ImportField> &importFields(ImportMode mode) {
    static const QList<ImportField> drugs = {field("药品名称", "名称"), field("单位", "单位"),
                                             field("拼音", "拼音"),     field("规格", "规格"),
                                             field("用法", "用法"),     field("药品编码", "编码")};
    static const QList<ImportField> prescriptions = {
        field("姓名", "姓名"),         field("性别", "性别"),     field("拼音", "拼音"),
        field("年龄", "年龄"),         field("住址", "住址"),     field("就诊日期", "日期"),
        field("诊断", "诊断"),         field("就诊时间", "时间"), field("电话", "电话"),
        field("临床症状", "临床症状"), field("既往史", "既往史"), field("回访情况", "回访情况"),
        field("处方", "处方"),         field("医师", "医生"),     field("机号", "机号"),
        field("回访日期", "回访日期"), field("收费", "收费"),     field("备注", "备注")};
    return mode == ImportMode::Drugs ? drugs : prescriptions;
}

WorkbookImport::WorkbookImport(Database &db, ImportMode mode) : db_(db), mode_(mode) {}

ImportCounts WorkbookImport::preview(const QString &path) {
    HeadedSheet sheet = HeadedSheet::open(path);
    const RowMapping mapping(sheet, mode_);
    RepeatedRowFinder finder = finderFor(db_, mode_);
    ImportCounts counts;
    sheet.readRows([&](const HeadedSheet::Row &row) {
        const RowValues values = mapping.values(row);
        ++counts.read;
        // A new row is remembered, so its next copy counts as a repeat. For rows A, A, B with only
        // B stored, the first A is new and the second A and B are skipped: read 3, skipped 2.
        if (finder.isStored(values))
            ++counts.skipped;
        else
            finder.remember(values);
        return true;
    });
    return counts;
}

ImportCounts WorkbookImport::run(const QString &path, bool skipRepeats, const Batch::Progress &progress) {
    // The file is opened and its headings matched before the batch starts, so a wrong workbook
    // fails without a transaction.
    HeadedSheet sheet = HeadedSheet::open(path);
    const RowMapping mapping(sheet, mode_);
    ImportCounts counts;
    // The hint serves as the total for progress only; how many rows are handled depends on what
    // readRows() delivers.
    Batch::run(db_, sheet.rowCountHint(), progress, [&](Batch &batch) {
        // Rows appended earlier in this batch are remembered by the finder,
        // so a row repeated within the workbook is caught as well.
        std::optional<RepeatedRowFinder> finder;
        // Without a finder no row is compared or remembered, and skipped stays 0.
        if (skipRepeats)
            finder.emplace(finderFor(db_, mode_));
        RowInserter inserter(db_, tableOf(mode_));
        sheet.readRows([&](const HeadedSheet::Row &row) {
            const RowValues values = mapping.values(row);
            ++counts.read;
            if (finder && finder->isStored(values)) {
                ++counts.skipped;
            } else {
                try {
                    inserter.insert(values);
                } catch (const DbError &e) {
                    // Adds the sheet and row to the database's message. An error from the finder
                    // or the audit entry is not wrapped and leaves as a DbError.
                    throw ImportRowError(where(row) + QStringLiteral("：") + e.message());
                }
                // Remembered only after the insert has succeeded, so the finder holds no row that
                // was not appended.
                if (finder)
                    finder->remember(values);
                ++counts.imported;
            }
            // Skipped rows advance the batch too: progress follows the rows read, not the rows
            // inserted.
            batch.advance();
            return true;
        });
        // Written inside the batch, so the entry shares the transaction of the rows it describes
        // and neither is kept without the other. It is added even when every row was skipped.
        addAuditEntry(db_, {audit_action::Import,
                            tableOf(mode_).name,
                            {},
                            QStringLiteral("从 %1 导入%2：新增 %3 行，跳过 %4 行")
                                .arg(QFileInfo(path).fileName(), tableCaption(tableOf(mode_)))
                                .arg(counts.imported)
                                .arg(counts.skipped)});
    });
    return counts;
}

// Throws the exception again to sort it by type; failure must not be null. ImportRowError is
// itself a std::exception, so its handler has to stay ahead of the general one, which reads what()
// in the local encoding and could garble the UTF-8 text.
QString importFailureReason(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ImportRowError &e) {
        return e.text();
    } catch (const WorkbookError &e) {
        return e.message();
    } catch (const DbError &e) {
        return e.explained();
    } catch (const BatchCancelled &) {
        return QStringLiteral("导入已取消。");
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    }
    return QString();
}

} // namespace qm
