#pragma once

// Hand-made Excel 97-2003 (.xls) workbooks for tests that need records laid
// out exactly as a given writer lays them: a compound file holding one
// "Workbook" stream of records.

#include <QByteArray>
#include <QList>
#include <QString>

namespace qm::test {

// One record: its type, its length, its body.
QByteArray xlsRecord(quint16 type, const QByteArray &body);

// A text of the table of shared texts, with rich-text runs and a phonetic
// block of the given sizes (their bytes are filler: a reader skips them).
struct XlsSharedText {
    QString text;
    int runs = 0;
    int phoneticBytes = 0;
};

// The SST record and the CONTINUE records after it, none longer than
// maxBody. A text's characters that reach the end of a record go on in the
// next, each part in one byte per character where all of its characters fit
// in one byte and in two otherwise, as the format allows.
QByteArray xlsSharedTexts(const QList<XlsSharedText> &texts, int maxBody = 8224);

// Cell records (row and column 0-based).
QByteArray xlsTextCell(int row, int column, quint32 sharedText);
QByteArray xlsNumberCell(int row, int column, double value, quint16 format = 15);
QByteArray xlsRkCell(int row, int column, qint32 integer);

struct XlsSheet {
    QString name;
    QByteArray cells;
    int rows = 0; // declared in its DIMENSIONS record
};

// The workbook stream: the globals (with sharedTexts as made above, and any
// further records), then each sheet.
QByteArray xlsWorkbookStream(const QByteArray &sharedTexts, const QList<XlsSheet> &sheets,
                             const QByteArray &moreGlobals = {});

// A compound file holding `stream` as "Workbook"; a stream shorter than 4,096
// bytes goes into the mini stream, as the format requires, unless padded.
QByteArray xlsCompoundFile(const QByteArray &stream, bool pad = true);

// A workbook of one sheet, Sheet1, holding rows of texts, each a shared
// text of its own (an empty text writes a cell of empty text, a null one no
// cell), the table of texts cut into records of maxBody bytes at most.
QByteArray xlsTextWorkbook(const QList<QList<XlsSharedText>> &rows, int maxBody = 8224, bool pad = true);

// Writes such a workbook of plain texts; false on failure.
bool writeXls(const QString &path, const QList<QStringList> &rows);

} // namespace qm::test
