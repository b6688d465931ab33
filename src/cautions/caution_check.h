#pragma once

#include "store/caution_rules.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

namespace qm {

// What a slip is checked with.
struct CautionInput {
    QString prescription; // Rp, as typed
    QString history;      // 既往史
    QString sex;          // 性别
    QString age;          // 年龄
    QString symptoms;     // 临床症状
    QString diagnosis;    // 诊断
    // 既往史 of the same patient's earlier prescriptions.
    QStringList earlierHistories;
};

namespace caution_found {
// The softer reminder for a woman of child-bearing age whose slip does not
// say she is pregnant: shown, never asked about.
inline const QString PregnancyReminder = QStringLiteral("妊娠提醒");
inline const QString Allergy = QStringLiteral("过敏");
} // namespace caution_found

// One thing found on a slip.
struct Caution {
    QString kind;  // 十八反, 十九畏, 妊娠禁忌, 妊娠提醒, 过敏, 自定义
    QString drugA; // as the rule names it, or for an allergy as written in Rp
    QString drugB; // the other drug; for an allergy the allergen as the history names it
    QString note;
    qint64 ruleKey = 0; // 0 for an allergy to a drug no rule names

    // Whether Save and Print ask before going on.
    bool asks() const { return kind != caution_found::PregnancyReminder; }
    bool operator==(const Caution &) const = default;
};

// The allergens a history names ("青霉素过敏", "对磺胺类过敏", "过敏史：头孢");
// none for its negations ("无过敏史", "否认药物过敏史", "过敏史：无").
QStringList allergensIn(const QString &history);

enum class PregnancyMention { None, Mentioned, Denied };
// Whether 诊断, 临床症状 or 既往史 say the patient is pregnant.
PregnancyMention pregnancyMentionIn(const QStringList &texts);

// The rules and the drug table's names made into one automaton, built once
// per change of either and then used for every slip.
class CautionChecker {
  public:
    CautionChecker(const QList<CautionRuleRow> &rules, const QStringList &drugNames);

    QList<Caution> check(const CautionInput &input) const;

    int ruleCount() const { return int(rules_.size()); }

  private:
    // Where a name counts.
    struct Use {
        int rule;
        int side; // 0 drug A, 1 drug B
    };
    struct Entry {
        QString name;
        std::vector<Use> whole;       // the name counts as this side when found on its own
        std::vector<Use> parts;       // a stem ("…西林", "头孢…") that counts inside any name
        std::vector<int> excludedFor; // rules for which this longer name is another drug
        bool stemBeforeRest = false;  // "头孢…": the drug's name goes on after the stem
        bool isDrug = false;          // a name of the drug table
    };
    struct Rule {
        CautionRuleRow row;
    };
    // A name found in the text.
    struct Span {
        int start = 0, length = 0, entry = -1;
    };
    struct PartHit {
        int start = 0, length = 0, entry = -1;
    };
    struct Found {
        std::vector<Span> spans;
        std::vector<PartHit> parts;
    };

    int entryFor(const QString &name);
    void addName(const QString &name, int rule, int side);
    Found scan(const QString &text) const;
    // The uses of a span, through a processed form ("炙甘草" in the drug table
    // counts as 甘草) when its own name has none.
    const std::vector<Use> &usesOf(const QString &text, const Span &span) const;
    QString writtenDrug(const QString &text, const Found &found, const PartHit &hit) const;

    std::vector<Rule> rules_;
    std::vector<Entry> entries_;
    QHash<QString, int> entryByName_;
    // The automaton: (node << 16 | character) to the next node.
    QHash<quint64, int> next_;
    std::vector<int> terminal_; // per node, the entry that ends there or -1
};

// The one line under Rp: "十八反：甘草—海藻；妊娠提醒：半夏" (empty for none).
QString cautionLine(const QList<Caution> &cautions);
// One caution as it is listed in the question and recorded.
QString cautionText(const Caution &caution);
// Whether any caution needs the question at Save and Print.
bool cautionsAsk(const QList<Caution> &cautions);

} // namespace qm
