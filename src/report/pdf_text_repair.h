#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace qm {

// Which characters outside the Basic Multilingual Plane (CJK Extension B and
// beyond, such as 𠀾) a PDF draws in one font, in the order they first appear.
struct FontCharacters {
    QString postscriptName;
    QList<char32_t> characters;
};

// Qt's PDF writer maps only characters below U+10000 back to text: the
// others print, but copying, searching or pdftotext finds nothing there. This
// adds the missing entries to each font's ToUnicode map, in an incremental
// update appended to the file, so the pages themselves are left untouched.
// A font whose unmapped glyphs do not match its characters one for one is
// left as it is. Gives the PDF unchanged when there is nothing to add.
QByteArray repairPdfText(const QByteArray &pdf, const QList<FontCharacters> &fonts);

// The PostScript name of a font file's face ("NotoSansCJKsc-Regular"), from
// its name table; empty when it has none.
QString postscriptNameOf(const QByteArray &nameTable);

} // namespace qm
