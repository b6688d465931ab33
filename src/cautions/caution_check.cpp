/*
 * Finds the cautions a prescription text calls for under a table of rules, and words them for
 * display. The CautionChecker constructor puts drug names and rule names into one prefix tree;
 * check then scans the text through it, collects per rule and side the names as written, and
 * judges pairs, pregnancy and single drugs before the patient's allergies. Allergies and pregnancy
 * are read from free text, clause by clause. Rules, entries and tree nodes refer to one another by
 * index, so none may be removed or reordered once added. The results are sorted by their place in
 * the text.
 */
#include "cautions/caution_check.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <array>
#include <climits>

namespace qm {

namespace {

const QChar kEllipsis(u'…');

// Characters of a processed form before a herb's name: 炙甘草, 酒白芍, 煅赭石.
bool isProcessingMark(QChar c) {
    return QStringView(u"炙制生炒醋酒姜蜜煅焦盐麸土烫").contains(c);
}

// ASCII only: a Chinese character also counts as a letter for isLetterOrNumber, so the first test
// keeps it out.
bool isLatinOrDigit(QChar c) {
    return c.unicode() < 0x80 && c.isLetterOrNumber();
}

// Digits, Latin letters and punctuation lie outside this range, so a name being widened stops at
// them.
bool isIdeograph(QChar c) {
    return c.unicode() >= 0x3400 && c.unicode() <= 0x9FFF;
}

// Words that end a drug's name when a stem is widened to the name as written.
bool startsDosageForm(QStringView rest) {
    static const QStringList forms = {
        QStringLiteral("片"),   QStringLiteral("胶囊"), QStringLiteral("颗粒"), QStringLiteral("注射"),
        QStringLiteral("分散"), QStringLiteral("缓释"), QStringLiteral("肠溶"), QStringLiteral("干混悬"),
        QStringLiteral("混悬"), QStringLiteral("口服"), QStringLiteral("丸"),   QStringLiteral("软膏"),
        QStringLiteral("乳膏"), QStringLiteral("滴"),   QStringLiteral("粉"),   QStringLiteral("溶液"),
        QStringLiteral("糖浆"), QStringLiteral("针"),   QStringLiteral("栓")};
    for (const QString &form : forms)
        if (rest.startsWith(form))
            return true;
    return false;
}

// Clause marks of a history: an allergy or a negation never reaches past them.
const QRegularExpression &clauseBreaks() {
    // The mark 、 is left out on purpose of the split: 青霉素、磺胺过敏 stays one clause and addAllergens
    // takes the list apart.
    static const QRegularExpression re(QStringLiteral("[，,。；;！!？?\\n\\r\\s]+"));
    return re;
}

// One such word anywhere in the clause is enough, and the caller then drops the whole clause.
bool negates(const QString &clause) {
    static const QRegularExpression re(QStringLiteral("无|否认|未|没有|不详|阴性|排除"));
    return clause.contains(re);
}

QString trimmedAllergen(QString a) {
    static const QRegularExpression lead(QStringLiteral("^(患者|既往|曾经|曾对|曾|有|对)+"));
    static const QRegularExpression tail(QStringLiteral("(药物|等|药|史|（[^）]*）|\\([^)]*\\))+$"));
    // "既往史：青霉素" names what follows its label.
    a = a.mid(std::max(a.lastIndexOf(u'：'), a.lastIndexOf(u':')) + 1);
    // Both patterns take runs of words: 患者曾对青霉素药物 loses 患者 and 曾对 in front and 药物 behind, leaving
    // 青霉素. Without a colon lastIndexOf gives -1, so the step above keeps the text from position 0.
    a.remove(lead);
    a.remove(tail);
    return a.trimmed();
}

// Splits a list into single allergens and appends the new ones. 青霉素、磺胺和其他 adds 青霉素 and 磺胺; 其他
// names nothing that could be looked for.
void addAllergens(QStringList &out, const QString &list) {
    static const QRegularExpression separators(QStringLiteral("[、和及与/]"));
    for (const QString &part : list.split(separators, Qt::SkipEmptyParts)) {
        const QString a = trimmedAllergen(part);
        static const QStringList vague = {QStringLiteral("体质"), QStringLiteral("药"),
                                          QStringLiteral("食物"), QStringLiteral("多种"),
                                          QStringLiteral("其他"), QStringLiteral("其它")};
        if (!a.isEmpty() && !vague.contains(a) && !out.contains(a))
            out << a;
    }
}

} // namespace

// Reads two ways of writing an allergy: 过敏史：青霉素 names it after the label, 对青霉素过敏 before the word.
// Each clause stands alone, so 对青霉素过敏，无磺胺过敏 yields 青霉素 only.
QStringList allergensIn(const QString &history) {
    static const QRegularExpression labelled(QStringLiteral("过敏(?:史|原)?[：:](.*)$"));
    static const QRegularExpression before(QStringLiteral("^(.*?)过敏"));
    QStringList found;
    for (const QString &clause : history.split(clauseBreaks(), Qt::SkipEmptyParts)) {
        if (!clause.contains(QStringLiteral("过敏")) || negates(clause))
            continue;
        const QRegularExpressionMatch named = labelled.match(clause);
        // The labelled form is tried first and ends the clause, because the second pattern matches
        // it too and would take the words in front of 过敏 for an allergen.
        if (named.hasMatch()) {
            addAllergens(found, named.captured(1));
            continue;
        }
        const QRegularExpressionMatch m = before.match(clause);
        if (m.hasMatch())
            addAllergens(found, m.captured(1));
    }
    return found;
}

// A mention outweighs any denial: it returns at once, while a denial is only remembered until all
// texts are read. 未孕，孕12周 therefore gives Mentioned.
PregnancyMention pregnancyMentionIn(const QStringList &texts) {
    // 孕2产1 and 孕产史 count past births, not a pregnancy now.
    static const QRegularExpression births(QStringLiteral("孕\\s*\\d*\\s*产|孕次"));
    static const QRegularExpression denied(QStringLiteral("未孕|否认|无|非孕|不孕|避孕|未怀孕|阴性|排除"));
    PregnancyMention result = PregnancyMention::None;
    for (const QString &text : texts) {
        for (QString clause : text.split(clauseBreaks(), Qt::SkipEmptyParts)) {
            // Birth counts must go before the search for 孕; 孕2产1 becomes empty here and is
            // skipped.
            clause.remove(births);
            if (!clause.contains(QStringLiteral("妊娠")) && !clause.contains(u'孕'))
                continue;
            if (clause.contains(denied)) {
                result = PregnancyMention::Denied;
                continue;
            }
            return PregnancyMention::Mentioned;
        }
    }
    return result;
}

// Returns the index of the name's entry, adding it on first sight. The tree's edges live in next_,
// and terminal_ has a slot per node with the entry ending there, or -1. After 甘草 has made nodes 1
// and 2, 甘遂 reuses node 1 for 甘 and adds node 3. An index is returned because entries_ may move
// its elements as it grows.
int CautionChecker::entryFor(const QString &name) {
    const auto it = entryByName_.constFind(name);
    if (it != entryByName_.constEnd())
        return *it;
    const int index = int(entries_.size());
    entries_.push_back({});
    entries_.back().name = name;
    entryByName_.insert(name, index);
    // Node 0 is the root and needs its slot first, or the first node created would be numbered 0
    // as well.
    if (terminal_.empty())
        terminal_.push_back(-1);
    int node = 0;
    for (QChar c : name) {
        // A QChar fills exactly the low 16 bits, so no two pairs of node and character share a
        // key.
        const quint64 key = (quint64(node) << 16) | c.unicode();
        auto next = next_.constFind(key);
        if (next == next_.constEnd()) {
            const int created = int(terminal_.size());
            terminal_.push_back(-1);
            // The iterator is taken anew from insert, as the insertion may rehash the table.
            next = next_.insert(key, created);
        }
        node = *next;
    }
    terminal_[node] = index;
    return index;
}

// Files a name under its rule and side. An ellipsis marks a stem: 头孢… stands for names beginning
// with it, …沙星 for names ending in it. Stems go to parts, full names to whole, and the two are
// matched differently. A lone ellipsis is ignored.
void CautionChecker::addName(const QString &written, int rule, int side) {
    if (written.startsWith(kEllipsis) || written.endsWith(kEllipsis)) {
        const QString stem = QString(written).remove(kEllipsis);
        if (stem.isEmpty())
            return;
        Entry &e = entries_[entryFor(stem)];
        e.parts.push_back({rule, side});
        e.stemBeforeRest = written.endsWith(kEllipsis);
        return;
    }
    entries_[entryFor(written)].whole.push_back({rule, side});
}

CautionChecker::CautionChecker(const QList<CautionRuleRow> &rules, const QStringList &drugNames) {
    terminal_.push_back(-1);
    // Names without any rule matter too: a listed 复方甘草片 covers the 甘草 inside it, which then does
    // not count as the herb.
    for (const QString &name : drugNames) {
        const QString trimmed = name.trimmed();
        if (!trimmed.isEmpty())
            entries_[entryFor(trimmed)].isDrug = true;
    }
    for (const CautionRuleRow &row : rules) {
        // This index identifies the rule in every Use, in excludedFor and in the vectors of check.
        const int rule = int(rules_.size());
        rules_.push_back({row});
        const QStringList sides[] = {splitNames(row.drugA) + splitNames(row.namesA),
                                     splitNames(row.drugB) + splitNames(row.namesB)};
        // The set drops a name given in both columns of one side, which would otherwise be counted
        // twice at the same place.
        for (int side = 0; side < 2; ++side)
            for (const QString &name : QSet<QString>(sides[side].begin(), sides[side].end()))
                addName(name, rule, side);
        for (const QString &name : splitNames(row.excluded))
            entries_[entryFor(name)].excludedFor.push_back(rule);
    }
}

// Walks the tree from each position. Full names give spans, longest first and never overlapping,
// from left to right; stems give hits wherever they occur, even inside a span.
CautionChecker::Found CautionChecker::scan(const QString &text) const {
    Found found;
    const int n = int(text.size());
    int coveredUntil = 0;
    for (int i = 0; i < n; ++i) {
        int node = 0;
        int longest = -1, longestLength = 0;
        for (int j = i; j < n; ++j) {
            const auto next = next_.constFind((quint64(node) << 16) | text[j].unicode());
            if (next == next_.constEnd())
                break;
            node = *next;
            const int entry = terminal_[node];
            if (entry < 0)
                continue;
            const Entry &e = entries_[entry];
            if (!e.parts.empty())
                found.parts.push_back({i, j - i + 1, entry});
            // An entry that is only a stem makes no span. Later, longer matches overwrite earlier
            // ones, so the longest remains.
            if (!e.whole.empty() || e.isDrug || !e.excludedFor.empty()) {
                longest = entry;
                longestLength = j - i + 1;
            }
        }
        // This test comes after the inner walk, so stems inside an already covered name have still
        // been recorded.
        if (i < coveredUntil || longest < 0)
            continue;
        // Latin names and doses stand apart from the letters around them.
        const int end = i + longestLength;
        // A listed ATP is not taken from NATP or ATP2. coveredUntil stays put then, so a name
        // starting further on can still match.
        if ((isLatinOrDigit(text[i]) && i > 0 && isLatinOrDigit(text[i - 1])) ||
            (isLatinOrDigit(text[end - 1]) && end < n && isLatinOrDigit(text[end])))
            continue;
        found.spans.push_back({i, longestLength, longest});
        coveredUntil = end;
    }
    return found;
}

// Gives the rules that apply to a full name. A name with rules or exclusions of its own answers
// for itself, even if that means no rules. A plain drug name falls back to the name without its
// processing marks: 炙甘草 uses the rules of 甘草. The reference points into entries_.
const std::vector<CautionChecker::Use> &CautionChecker::usesOf(const QString &text, const Span &span) const {
    const Entry &e = entries_[span.entry];
    if (!e.whole.empty() || !e.excludedFor.empty())
        return e.whole;
    int from = span.start;
    const int end = span.start + span.length;
    // Stops one character before the end, so a name made of marks alone is not used up.
    while (from < end - 1 && isProcessingMark(text[from]))
        ++from;
    if (from > span.start) {
        const auto it = entryByName_.constFind(text.mid(from, end - from));
        if (it != entryByName_.constEnd())
            return entries_[*it].whole;
    }
    return e.whole;
}

// Names the drug a stem belongs to, as typed. A known name around the stem is taken whole;
// otherwise the stem grows in the direction its ellipsis pointed.
QString CautionChecker::writtenDrug(const QString &text, const Found &found, const PartHit &hit) const {
    for (const Span &span : found.spans)
        if (span.start <= hit.start && hit.start + hit.length <= span.start + span.length)
            return text.mid(span.start, span.length);
    // No name holds the stem: widen it over the ideographs of the name as typed.
    int from = hit.start, end = hit.start + hit.length;
    // In 头孢克肟分散片 the stem 头孢 grows over 克肟 and stops before 分散, giving 头孢克肟.
    if (entries_[hit.entry].stemBeforeRest) {
        while (end < text.size() && isIdeograph(text[end]) && !startsDosageForm(QStringView(text).mid(end)))
            ++end;
    } else {
        // Nothing marks where a name begins, so growth to the left ends at 12 characters, the stem
        // included.
        while (from > 0 && isIdeograph(text[from - 1]) && end - from < 12)
            --from;
    }
    return text.mid(from, end - from);
}

QList<Caution> CautionChecker::check(const CautionInput &input) const {
    QList<Caution> out;
    const QString &text = input.prescription;
    if (text.trimmed().isEmpty())
        return out;
    const Found found = scan(text);

    // Per rule and side, the names as written, in the order found.
    std::vector<std::array<QStringList, 2>> written(rules_.size());
    // Parallel to written: the same index gives a name and its position, so both must be appended
    // together.
    std::vector<std::array<QList<int>, 2>> spanOf(rules_.size());
    // Spans do not overlap, so at most one holds the hit and its exclusions settle the question.
    const auto excludedAt = [&](int rule, int start, int length) {
        for (const Span &span : found.spans) {
            if (span.start > start || start + length > span.start + span.length)
                continue;
            const auto &ex = entries_[span.entry].excludedFor;
            return std::find(ex.begin(), ex.end(), rule) != ex.end();
        }
        return false;
    };
    for (int s = 0; s < int(found.spans.size()); ++s) {
        const Span &span = found.spans[s];
        for (const Use &use : usesOf(text, span)) {
            // Full names are kept at every place they occur, since the pair test below compares
            // positions; drugs found by stem are kept once per name.
            written[use.rule][use.side] << text.mid(span.start, span.length);
            spanOf[use.rule][use.side] << span.start;
        }
    }
    for (const PartHit &hit : found.parts) {
        for (const Use &use : entries_[hit.entry].parts) {
            if (excludedAt(use.rule, hit.start, hit.length))
                continue;
            const QString drug = writtenDrug(text, found, hit);
            if (!written[use.rule][use.side].contains(drug)) {
                written[use.rule][use.side] << drug;
                spanOf[use.rule][use.side] << hit.start;
            }
        }
    }

    const QStringList mentionTexts = {input.diagnosis, input.symptoms, input.history};
    const PregnancyMention pregnancy = input.sex.trimmed() == QStringLiteral("男")
                                           ? PregnancyMention::Denied
                                           : pregnancyMentionIn(mentionTexts);
    // 35岁 gives 35. Without a leading number the age is -1, which lies outside the range of 15 to
    // 49, so no reminder follows.
    static const QRegularExpression leadingNumber(QStringLiteral("^\\s*(\\d+)"));
    const QRegularExpressionMatch ageMatch = leadingNumber.match(input.age);
    const int age = ageMatch.hasMatch() ? ageMatch.captured(1).toInt() : -1;
    const bool childBearingAge = input.sex.trimmed() == QStringLiteral("女") && age >= 15 && age <= 49;

    QStringList allergens = allergensIn(input.history);
    for (const QString &earlier : input.earlierHistories)
        for (const QString &a : allergensIn(earlier))
            if (!allergens.contains(a))
                allergens << a;

    // Listed in the order the slip names them.
    std::vector<std::pair<int, Caution>> placed;
    // A caution equal to one already placed is dropped, and the earlier one keeps its position.
    const auto add = [&placed](Caution c, int at) {
        for (const auto &p : placed)
            if (p.second == c)
                return;
        placed.emplace_back(at, std::move(c));
    };
    const auto firstAt = [&spanOf](int rule, int side) {
        const auto &at = spanOf[rule][side];
        return at.isEmpty() ? INT_MAX : *std::min_element(at.begin(), at.end());
    };
    for (int r = 0; r < int(rules_.size()); ++r) {
        const CautionRuleRow &rule = rules_[r].row;
        const auto &a = written[r][0];
        if (rule.kind == caution_kind::AllergyClass || a.isEmpty())
            continue;
        // The rule's own text decides whether it is a pair, not what was found; a pair with only
        // one side present says nothing.
        if (!rule.drugB.trimmed().isEmpty() || !rule.namesB.trimmed().isEmpty()) {
            // Both sides, each from a name of its own (a herb written twice is no pair).
            const auto &b = written[r][1];
            bool apart = false;
            // Any two differing positions will do. A name listed on both sides but written once,
            // say at 3, compares only 3 with 3 and raises nothing.
            for (int sa : spanOf[r][0])
                for (int sb : spanOf[r][1])
                    apart = apart || sa != sb;
            if (!b.isEmpty() && apart)
                add({rule.kind, rule.drugA, rule.drugB, rule.note, rule.key},
                    std::min(firstAt(r, 0), firstAt(r, 1)));
            continue;
        }
        // A mention gives the full caution, silence only a reminder for women of 15 to 49, and a
        // denial nothing. A woman of 30 with no mention is reminded; with 未孕 she is not.
        if (rule.kind == caution_kind::Pregnancy) {
            if (pregnancy == PregnancyMention::Mentioned)
                add({rule.kind, rule.drugA, QString(), rule.note, rule.key}, firstAt(r, 0));
            else if (pregnancy == PregnancyMention::None && childBearingAge)
                add({caution_found::PregnancyReminder, rule.drugA, QString(),
                     QStringLiteral("育龄女性，请确认是否妊娠"), rule.key},
                    firstAt(r, 0));
            continue;
        }
        add({rule.kind, rule.drugA, QString(), rule.note, rule.key}, firstAt(r, 0));
    }

    // Each allergen is tried as a class first, then as a drug's own name. addAllergens lets no
    // empty text through, which indexOf would find at every position.
    for (const QString &allergen : allergens) {
        bool named = false;
        for (int r = 0; r < int(rules_.size()); ++r) {
            const CautionRuleRow &rule = rules_[r].row;
            if (rule.kind != caution_kind::AllergyClass)
                continue;
            QString className = rule.drugA;
            if (className.endsWith(u'类'))
                className.chop(1);
            QStringList stems;
            for (const QString &name : splitNames(rule.namesA))
                if (name.contains(kEllipsis))
                    stems << QString(name).remove(kEllipsis);
            QString bare = allergen;
            if (bare.endsWith(u'类'))
                bare.chop(1);
            // The ending 类 is ignored on both sides, and a stem may stand for its class: 头孢类
            // becomes 头孢 and fits a rule listing 头孢…, whatever the class is called.
            if (bare != className && !stems.contains(bare))
                continue;
            // Set even if the slip has no drug of the class, so a class word is not searched for
            // as a drug name.
            named = true;
            for (int i = 0; i < written[r][0].size(); ++i)
                add({caution_found::Allergy, written[r][0][i], allergen, rule.note, rule.key},
                    spanOf[r][0][i]);
        }
        if (named)
            continue;
        // A drug by its own name: found where no longer name of another drug holds it.
        for (int at = text.indexOf(allergen); at >= 0; at = text.indexOf(allergen, at + 1)) {
            bool inOther = false;
            QString drug = allergen;
            for (const Span &span : found.spans) {
                if (span.start <= at && at + allergen.size() <= span.start + span.length) {
                    drug = text.mid(span.start, span.length);
                    // A longer name beginning with the allergen is the same drug: 阿莫西林 counts in
                    // 阿莫西林胶囊. 甘草 within 复方甘草片 does not, and the search moves on.
                    inOther = drug != allergen && !drug.startsWith(allergen);
                    break;
                }
            }
            if (!inOther) {
                add({caution_found::Allergy, drug, allergen, QStringLiteral("既往史记有对此药过敏"), 0}, at);
                // One caution per allergen is enough, placed where it first counts.
                break;
            }
        }
    }
    // Stable, so cautions at one position keep the order they were added in, rules before
    // allergies.
    std::stable_sort(placed.begin(), placed.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    for (auto &p : placed)
        out << std::move(p.second);
    return out;
}

// For an allergy drugB holds the allergen, not a second drug, hence the wording of its own;
// otherwise an empty drugB leaves out the dash.
QString cautionText(const Caution &c) {
    if (c.kind == caution_found::Allergy)
        return c.kind + QStringLiteral("：") + c.drugA + QStringLiteral("（既往史：") + c.drugB +
               QStringLiteral("过敏）");
    return c.kind + QStringLiteral("：") + c.drugA +
           (c.drugB.isEmpty() ? QString() : QStringLiteral("—") + c.drugB);
}

// Joins all cautions into one line, empty for an empty list. Reminders for 桃仁 and 红花 become a
// single part listing 桃仁、红花, put after the others whatever their place in the text.
QString cautionLine(const QList<Caution> &cautions) {
    QStringList parts;
    QStringList reminded;
    for (const Caution &c : cautions) {
        if (c.kind == caution_found::PregnancyReminder)
            reminded << c.drugA;
        else
            parts << cautionText(c);
    }
    // The softer reminder is said once, for all its drugs.
    if (!reminded.isEmpty())
        parts << caution_found::PregnancyReminder + QStringLiteral("：") + reminded.join(u'、') +
                     QStringLiteral("（育龄女性，请确认是否妊娠）");
    return parts.join(QStringLiteral("；"));
}

// One caution that asks is enough; an empty list gives false.
bool cautionsAsk(const QList<Caution> &cautions) {
    return std::any_of(cautions.begin(), cautions.end(), [](const Caution &c) { return c.asks(); });
}

} // namespace qm
