#pragma once

// The pinyin component a form carries (as HzSpell1): set HzText, read the
// full pinyin or the initials, each computed once and kept until the text changes.

#include <QObject>
#include <QString>

namespace qm {

class THzSpell : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString HzText READ HzText WRITE setHzText)
    Q_PROPERTY(QString HzSpell READ HzSpell)
    Q_PROPERTY(QString PyHead READ PyHead)

  public:
    explicit THzSpell(QObject *parent = nullptr);

    QString HzText() const { return m_text; }
    void setHzText(const QString &text);

    // An empty result is not kept: it is worked out again on the next read.
    QString HzSpell() const;
    QString PyHead() const;

    // Needs no instance; the forms call it through their component.
    static QString PyHeadOf(const QString &text);

  private:
    QString m_text;
    mutable QString m_spell;
    mutable QString m_head;
};

} // namespace qm
