#pragma once

// Pinyin of GBK text: the full reading ("zhang san") or the initials ("zs")
// stored beside every searchable name. A pure lookup on the bytes, one fixed
// reading per character; malformed bytes and unknown characters give nothing.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace qm {

// The pinyin of one character unit of 1 or 2 GBK bytes.
QByteArray CharSpell(const char *unit, qsizetype length);

// Full pinyin of GBK bytes: one blank between non-empty pieces.
QByteArray HzSpellOf(QByteArrayView gbk);
QByteArray HzSpellOf(const char *gbk, qsizetype length);

// Initials of GBK bytes: the first letter of each piece, no separator.
QByteArray PyHeadOf(QByteArrayView gbk);
QByteArray PyHeadOf(const char *gbk, qsizetype length);

// The same for Unicode text, converted to GBK first; a character that GBK
// cannot hold gives nothing.
QString HzSpellOf(QStringView text);
QString PyHeadOf(QStringView text);

// GBK bytes of the text, each character GBK cannot hold becoming a NUL byte,
// which the converter drops like any control character.
QByteArray toGbkForSpelling(QStringView text);

} // namespace qm
