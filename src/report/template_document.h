#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace qm {

// A template file as text, for changing a few settings while every other
// line (comments, blank lines, the order and spelling of what is not
// changed) stays exactly as written. What it gives back the template engine
// reads as it read the original, with the changes made; a document that was
// not changed gives back the very same text.
class TemplateDocument {
  public:
    explicit TemplateDocument(const QString &text);

    QString text() const;

    // The sections in file order, "page" included when the file has one.
    int sectionCount() const { return int(sections_.size()); }
    QString sectionName(int section) const { return sections_[size_t(section)].name; }
    // The index of the [page] section, made at the top when there is none.
    int pageSection();
    // The section of the element-th element (the sections after [page] in
    // order, as the engine numbers the template's elements), or -1.
    int elementSection(int element) const;

    std::optional<QString> value(int section, const QString &key) const;
    // Replaces the value of key in place, or adds "key = value" after the
    // section's last entry.
    void setValue(int section, const QString &key, const QString &value);
    void removeValue(int section, const QString &key);

  private:
    struct Section {
        QString name;
        int heading = -1; // its line; -1 for one to be added
    };
    // The line of key in section, or -1.
    int lineOf(int section, const QString &key) const;
    int sectionEnd(int section) const; // the line after its last entry

    QStringList lines_;
    bool endsWithNewline_ = true;
    QString newline_ = QStringLiteral("\n");
    std::vector<Section> sections_;
    void reindex();
};

// A length in millimetres as templates write it: "12", "12.5", "0.25".
QString templateNumber(qreal mm);

} // namespace qm
