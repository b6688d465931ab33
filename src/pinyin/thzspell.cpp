/*
 * Keeps a text with the two pinyin forms that the hzspell.h converters give for it; setting the
 * text clears both, so neither read can answer for an earlier text.
 */
#include "pinyin/thzspell.h"

#include "pinyin/hzspell.h"

namespace qm {

THzSpell::THzSpell(QObject *parent) : QObject(parent) {}

void THzSpell::setHzText(const QString &text) {
    m_text = text;
    m_spell.clear();
    m_head.clear();
}

QString THzSpell::HzSpell() const {
    if (m_spell.isEmpty())
        m_spell = qm::HzSpellOf(QStringView(m_text));
    return m_spell;
}

QString THzSpell::PyHead() const {
    if (m_head.isEmpty())
        m_head = qm::PyHeadOf(QStringView(m_text));
    return m_head;
}

QString THzSpell::PyHeadOf(const QString &text) {
    return qm::PyHeadOf(QStringView(text));
}

} // namespace qm
