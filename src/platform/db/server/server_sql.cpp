/*
 * Turns a statement of ours into the server's spelling and notes what kind of statement it is.
 * serverSql() walks the text once, left to right: each branch copies or rewrites one piece into
 * the output and moves past it, while words outside literals and comments are collected on the
 * way. Only after the walk are those words read for the verb, the table written, the transaction
 * bound and a "returning" clause. It is a scanner, not a parser, and keeps nothing between calls.
 */
#include "platform/db/server/server_sql.h"

#include <optional>

namespace qm {

namespace {

// Everything beyond ASCII counts, so a name such as 序号 stays whole, as do both halves of a
// surrogate pair.
bool isWordUnit(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c.unicode() >= 0x80;
}

// Words outside quotes and comments, in order, with where they start.
struct Word {
    // An offset into the rewritten text, not the source, since the two drift apart once a
    // placeholder or char() is replaced.
    qsizetype at;
    QString text; // lower case unless quoted
    // Keeps a column named "into" or "returning" from being taken for the keyword.
    bool quoted = false;
};

// Where a dollar-quoted string opening at `at` ("$$" or "$tag$") ends, one
// past its closing delimiter; -1 where no such string opens there.
qsizetype dollarQuoteEnd(const QString &sql, qsizetype at) {
    const qsizetype n = sql.size();
    qsizetype j = at + 1;
    if (j < n && sql[j].isDigit())
        return -1; // $1, a numbered placeholder
    while (j < n && sql[j] != u'$' && isWordUnit(sql[j]))
        ++j;
    if (j >= n || sql[j] != u'$')
        return -1;
    // For $t$a$t$ at 0 the delimiter is $t$, found again at 4, so the end is 7. A string never
    // closed runs to the end of the text.
    const QString delimiter = sql.mid(at, j + 1 - at);
    const qsizetype close = sql.indexOf(delimiter, j + 1);
    return close < 0 ? n : close + delimiter.size();
}

// One past the end of a block comment opening at `at`; they nest.
qsizetype blockCommentEnd(const QString &sql, qsizetype at) {
    const qsizetype n = sql.size();
    int depth = 0;
    qsizetype j = at;
    while (j < n) {
        if (sql[j] == u'/' && j + 1 < n && sql[j + 1] == u'*') {
            ++depth;
            j += 2;
        } else if (sql[j] == u'*' && j + 1 < n && sql[j + 1] == u'/') {
            j += 2;
            if (--depth == 0)
                return j;
        } else {
            ++j;
        }
    }
    return n;
}

} // namespace

// Reports no errors: text it cannot make sense of is copied for the server to judge. "insert into
// T1 (a) values (:a)" becomes "insert into T1 (a) values ($1)" with params [a], verb Insert and
// table "t1".
ServerSql serverSql(const QString &sql) {
    ServerSql out;
    QString text;
    text.reserve(sql.size() + 16);
    std::vector<Word> words;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    int brackets = 0; // inside a[…], a colon is a slice's, not a placeholder
    while (i < n) {
        const QChar c = sql[i];
        // An e or $ that continues a word or number opens no string.
        const bool tokenStart = i == 0 || !isWordUnit(sql[i - 1]);
        const bool escapeString = (c == u'e' || c == u'E') && tokenStart && i + 1 < n && sql[i + 1] == u'\'';
        if (c == u'\'' || escapeString) {
            // A literal, with '' standing for one quote; in an E'…' string
            // a backslash takes the next character as it stands.
            qsizetype j = i + (escapeString ? 2 : 1);
            while (j < n) {
                // In a plain literal a backslash is an ordinary character: 'a\' ends at its second
                // quote, and skipping that quote would hide the placeholders after it.
                if (escapeString && sql[j] == u'\\') {
                    j += 2;
                    continue;
                }
                if (sql[j] == u'\'') {
                    if (j + 1 < n && sql[j + 1] == u'\'') {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // An unclosed literal leaves j at or past n; mid() stops at the end of the text and
            // the loop then finishes.
            text += sql.mid(i, j + 1 - i);
            i = j + 1;
        } else if (const qsizetype end = c == u'$' && tokenStart ? dollarQuoteEnd(sql, i) : -1; end >= 0) {
            text += sql.mid(i, end - i);
            i = end;
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            const qsizetype end = blockCommentEnd(sql, i);
            text += sql.mid(i, end - i);
            i = end;
        } else if (c == u'[' || (c == u']' && brackets > 0)) {
            // A stray ] is not counted, as a negative count would stop placeholders from being
            // recognised in the rest of the statement.
            brackets += c == u'[' ? 1 : -1;
            text += c;
            ++i;
        } else if (c == u'"') {
            qsizetype j = sql.indexOf(u'"', i + 1);
            if (j < 0)
                j = n - 1;
            words.push_back({text.size(), sql.mid(i + 1, j - i - 1), true});
            text += sql.mid(i, j + 1 - i);
            i = j + 1;
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            qsizetype j = sql.indexOf(u'\n', i);
            if (j < 0)
                j = n;
            // The newline stays for the next pass, so the comment still ends where it did.
            text += sql.mid(i, j - i);
            i = j;
        } else if (c == u':' && i + 1 < n && sql[i + 1] == u':') {
            // Both colons go at once; otherwise the second one in x::text would start a
            // placeholder named text.
            text += QStringLiteral("::");
            i += 2;
        } else if (c == u':' && brackets == 0 && i + 1 < n && isWordUnit(sql[i + 1])) {
            qsizetype j = i + 1;
            while (j < n && isWordUnit(sql[j]))
                ++j;
            const QString name = sql.mid(i + 1, j - i - 1);
            // A repeated name keeps its first number: ":x, :y, :x" gives "$1, $2, $1" with params
            // [x, y]. The list counts from 0, the server from 1, and names differ by case.
            qsizetype index = out.params.indexOf(name);
            if (index < 0) {
                out.params << name;
                index = out.params.size() - 1;
            }
            text += u'$' + QString::number(index + 1);
            i = j;
        } else if (isWordUnit(c) && !c.isDigit()) {
            qsizetype j = i;
            while (j < n && isWordUnit(sql[j]))
                ++j;
            const QString word = sql.mid(i, j - i);
            const QString lower = word.toLower();
            qsizetype after = j;
            while (after < n && sql[after].isSpace())
                ++after;
            // Only a name followed by a bracket, with or without space between, is rewritten; a
            // bare char stays as it is.
            if (lower == QLatin1String("char") && after < n && sql[after] == u'(') {
                text += QStringLiteral("chr");
            } else {
                // Noted before the word is appended, so the offset is the word's first character.
                // The list holds lower case for comparing, the text keeps the case as written.
                words.push_back({text.size(), lower, false});
                text += word;
            }
            i = j;
        } else {
            text += c;
            ++i;
        }
    }

    // Gives nothing past the last word, so a statement cut short leaves the table empty.
    auto wordAt = [&words](std::size_t k) -> std::optional<Word> {
        return k < words.size() ? std::optional<Word>(words[k]) : std::nullopt;
    };
    if (!words.empty()) {
        const QString &first = words[0].text;
        std::optional<Word> table;
        if (first == QLatin1String("insert")) {
            out.verb = SqlVerb::Insert;
            for (std::size_t k = 1; k < words.size(); ++k)
                if (words[k].text == QLatin1String("into") && !words[k].quoted) {
                    table = wordAt(k + 1);
                    break;
                }
        } else if (first == QLatin1String("update")) {
            out.verb = SqlVerb::Update;
            table = wordAt(1);
        } else if (first == QLatin1String("delete")) {
            out.verb = SqlVerb::Delete;
            // Word 1 is "from", so the table is word 2.
            table = wordAt(2);
        } else if (first == QLatin1String("commit") || first == QLatin1String("rollback") ||
                   first == QLatin1String("end")) {
            out.bound = ServerSql::Bound::Ends;
        }
        if (first == QLatin1String("begin") || first == QLatin1String("start"))
            out.bound = ServerSql::Bound::Begins;
        if (first == QLatin1String("begin")) {
            // The file engine's write lock up front; the server has none to take.
            const std::optional<Word> second = wordAt(1);
            if (second && second->text == QLatin1String("immediate"))
                text.truncate(second->at);
        }
        if (table)
            out.table = table->text;
        for (const Word &w : words)
            if (!w.quoted && w.text == QLatin1String("returning"))
                out.returns = true;
    }
    // Converted last, because the word offsets count UTF-16 units and would not fit the UTF-8
    // bytes.
    out.text = text.trimmed().toUtf8();
    return out;
}

} // namespace qm
