/*
 * Reads Jet 4 databases through libmdb and hands out their tables row by row. Opening a JetFile
 * checks the raw header, opens the file and loads the catalog; openTable then builds a JetTable
 * with its column list and a map from columns to fields. Each next() fetches one row, splits it
 * and refills that map, and the value readers take their bytes from the page buffer of the
 * MdbHandle. The JetFile owns that handle and its tables share it, so it must outlive them, and a
 * row's values must be read before another row is fetched.
 */
#include "migration/jet_file.h"

#include "platform/native_file.h"

#include <QFile>
#include <QFileInfo>

#include <mdbtools.h>

#include <cstring>

namespace qm {

namespace {

// Jet 4 pages are 4096 bytes. The file size must be a multiple of this, and a row or field must
// end within it.
constexpr qint64 kPageSize = 4096;
// Also the value text() puts back after raising the size for a long memo.
constexpr size_t kTextBindSize = 16384; // ample for any Jet text of 255 characters

struct MdbCloser {
    void operator()(MdbHandle *mdb) const { mdb_close(mdb); }
};

// A type not listed becomes Other, for which the value readers give nothing, so the caller decides
// whether that is an error.
JetType typeOf(int mdbType) {
    switch (mdbType) {
    case MDB_BOOL:
        return JetType::Bool;
    case MDB_BYTE:
        return JetType::Byte;
    case MDB_INT:
        return JetType::Int;
    case MDB_LONGINT:
        return JetType::Long;
    case MDB_MONEY:
        return JetType::Money;
    case MDB_FLOAT:
        return JetType::Float;
    case MDB_DOUBLE:
        return JetType::Double;
    case MDB_DATETIME:
        return JetType::DateTime;
    case MDB_TEXT:
        return JetType::Text;
    case MDB_MEMO:
        return JetType::Memo;
    default:
        return JetType::Other;
    }
}

// The header says what the file is before libmdb is trusted with it.
void checkHeader(const QString &path, qint64 *size) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw MigrationError(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    *size = file.size();
    // These 32 bytes cover the signature, the format name and the version byte at 0x14. A shorter
    // file gives a shorter read and fails the size test before head.at() is reached.
    const QByteArray head = file.read(0x20);
    // The length 4 is given because the signature begins with a zero byte, where a plain C string
    // would end.
    const bool jet = head.size() == 0x20 && head.startsWith(QByteArray("\x00\x01\x00\x00", 4)) &&
                     (head.mid(4, 15) == "Standard Jet DB" || head.mid(4, 15) == "Standard ACE DB");
    if (!jet)
        throw MigrationError(QStringLiteral("%1 is not an Access (Jet) database").arg(path));
    const auto version = static_cast<unsigned char>(head.at(0x14));
    // Jet 3 is told apart first, since the next test would call this older format a newer one.
    if (version == MDB_VER_JET3)
        throw MigrationError(QStringLiteral("%1 is an Access 97 (Jet 3) database; only Access 2000-2003 "
                                            "(Jet 4) files are read. Convert it with Access first.")
                                 .arg(path));
    if (version != MDB_VER_JET4)
        throw MigrationError(
            QStringLiteral("%1 is a newer Access database (version %2); only Jet 4 files are read")
                .arg(path)
                .arg(version));
    // Two pages, 8192 bytes, is the least accepted. A size of 10000 fails because 1808 bytes are
    // left over after two pages.
    if (*size < 2 * kPageSize || *size % kPageSize != 0)
        throw MigrationError(QStringLiteral("%1 is truncated or damaged: its size (%2 bytes) is not a whole "
                                            "number of database pages")
                                 .arg(path)
                                 .arg(*size));
}

} // namespace

MigrationError::MigrationError(const QString &message)
    : std::runtime_error(message.toStdString()), message_(message) {}

// fileSize is measured during the header check and later bounds the length a memo may claim.
struct JetFile::Handle {
    std::unique_ptr<MdbHandle, MdbCloser> mdb;
    qint64 fileSize = 0;
};

// mdb is borrowed from the JetFile, while def belongs to this state and is freed with it. fields
// has MDB_MAX_COLS slots because libmdb writes into it when it splits a row.
struct JetTable::State {
    MdbHandle *mdb = nullptr;
    MdbTableDef *def = nullptr;
    qint64 fileSize = 0;
    std::vector<MdbField> fields = std::vector<MdbField>(MDB_MAX_COLS);
    std::vector<int> fieldOf; // column -> index into fields, -1 when the row lacks it

    ~State() {
        if (def)
            mdb_free_tabledef(def);
    }
};

bool jetFilesCanBeRead() {
    return true;
}

// If a later step throws, the destructor does not run, but handle_ is already a complete member
// and closes whatever was opened.
JetFile::JetFile(const QString &path) : handle_(std::make_unique<Handle>()) {
    checkHeader(path, &handle_->fileSize);
    handle_->mdb.reset(mdb_open(pathForCLibrary(path).constData(), MDB_NOFLAGS));
    if (!handle_->mdb)
        throw MigrationError(QStringLiteral("%1 could not be opened as a Jet database").arg(path));
    // The page size and the text widths used here hold for Jet 4 only, so libmdb's own reading of
    // the version must agree with the header.
    if (handle_->mdb->f->jet_version != MDB_VER_JET4)
        throw MigrationError(QStringLiteral("%1 is not a Jet 4 database").arg(path));
    // Fills the catalog that tableNames and openTable walk.
    if (!mdb_read_catalog(handle_->mdb.get(), MDB_TABLE))
        throw MigrationError(QStringLiteral("%1 is damaged: its list of tables cannot be read").arg(path));
}

// Defaulted here because Handle is complete only in this source, and unique_ptr needs the full
// type to delete it.
JetFile::~JetFile() = default;

QStringList JetFile::tableNames() const {
    QStringList names;
    MdbHandle *mdb = handle_->mdb.get();
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        auto *entry = static_cast<MdbCatalogEntry *>(g_ptr_array_index(mdb->catalog, i));
        if (entry->object_type == MDB_TABLE && mdb_is_user_table(entry))
            names << QString::fromUtf8(entry->object_name);
    }
    return names;
}

// Null means only that no user table has this name; a table that is there but damaged throws
// instead.
std::unique_ptr<JetTable> JetFile::openTable(const QString &name) {
    MdbHandle *mdb = handle_->mdb.get();
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        auto *entry = static_cast<MdbCatalogEntry *>(g_ptr_array_index(mdb->catalog, i));
        if (entry->object_type != MDB_TABLE || !mdb_is_user_table(entry))
            continue;
        const QString entryName = QString::fromUtf8(entry->object_name);
        if (entryName.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        // Owned from the start, so a throw below also frees a table definition that was already
        // read.
        auto state = std::make_unique<JetTable::State>();
        state->mdb = mdb;
        state->fileSize = handle_->fileSize;
        state->def = mdb_read_table(entry);
        // More than MDB_MAX_COLS columns would overrun the fields buffer when a row is split.
        if (!state->def || !mdb_read_columns(state->def) || state->def->num_cols > MDB_MAX_COLS)
            throw MigrationError(
                QStringLiteral("table %1 is damaged: its columns cannot be read").arg(entryName));
        // The constructor is private, so make_unique cannot call it. state is empty after the
        // move, which is why def is taken from the table below.
        std::unique_ptr<JetTable> table(new JetTable(entryName, std::move(state)));
        MdbTableDef *def = table->state_->def;
        for (unsigned c = 0; c < def->num_cols; ++c) {
            auto *col = static_cast<MdbColumn *>(g_ptr_array_index(def->columns, c));
            const JetType type = typeOf(col->col_type);
            // Jet 4 keeps texts as UTF-16, so the declared size counts two bytes a character.
            table->columns_.push_back(
                {QString::fromUtf8(col->name), type, type == JetType::Text ? col->col_size / 2 : 0});
        }
        // next() compares the number of split fields with the size of this map, so it needs one
        // entry for each column.
        table->state_->fieldOf.assign(table->columns_.size(), -1);
        mdb_rewind_table(def);
        return table;
    }
    return nullptr;
}

JetTable::JetTable(QString name, std::unique_ptr<State> state)
    : name_(std::move(name)), state_(std::move(state)) {}

JetTable::~JetTable() = default;

int JetTable::columnIndex(const QString &name) const {
    for (size_t i = 0; i < columns_.size(); ++i) {
        if (columns_[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

// Comes from the table's definition and not from counting, so it can differ from the number of
// rows next() reaches.
qint64 JetTable::storedRowCount() const {
    return state_->def->num_rows;
}

// After the last row the row number stays at that row.
bool JetTable::next() {
    State &s = *state_;
    if (!mdb_fetch_row(s.def))
        return false;
    // Raised before the checks, so their messages name the row being read.
    ++rowNumber_;
    // libmdb keeps the current row's page in pg_buf; split the row again to see
    // which values are null (its bound strings cannot tell null from empty).
    int start = 0;
    size_t length = 0;
    // Without this, a column missing from the row would still point to a field of the row before.
    std::fill(s.fieldOf.begin(), s.fieldOf.end(), -1);
    // After a fetch cur_row already points past the row, hence the minus one. A row starting at
    // 4000 with length 200 would end at 4200, beyond the page, and is refused.
    if (s.def->cur_row == 0 || mdb_find_row(s.mdb, int(s.def->cur_row) - 1, &start, &length) != 0 ||
        start < 0 || qint64(start) + qint64(length) > kPageSize)
        throw MigrationError(
            QStringLiteral("table %1, row %2: the row cannot be located; the file is damaged")
                .arg(name_)
                .arg(rowNumber_));
    const int count = mdb_crack_row(s.def, start, length, s.fields.data());
    if (count != int(s.fieldOf.size()))
        throw MigrationError(
            QStringLiteral("table %1, row %2: the row's values cannot be told apart; the file is "
                           "damaged")
                .arg(name_)
                .arg(rowNumber_));
    // Fields need not come in column order: when fields[0] has colnum 2, fieldOf[2] becomes 0. A
    // colnum out of range is skipped, so its column keeps -1 and reads as null.
    for (int i = 0; i < count && i < int(s.fields.size()); ++i) {
        const int column = s.fields[i].colnum;
        if (column >= 0 && column < int(s.fieldOf.size()))
            s.fieldOf[column] = i;
    }
    return true;
}

bool JetTable::isNull(int column) const {
    const int f = state_->fieldOf.at(column);
    // A Yes/No value lives in the null mask itself and is never null.
    if (columns_.at(column).type == JetType::Bool)
        return false;
    return f < 0 || state_->fields[f].is_null;
}

// Gives a pointer into the shared page buffer, good only until the next fetch. It is null when the
// value is missing, null, of another length than size, or not wholly within the page; a size of -1
// accepts any length.
const unsigned char *JetTable::fieldBytes(int column, int size) const {
    const int f = state_->fieldOf.at(column);
    if (f < 0)
        return nullptr;
    const MdbField &field = state_->fields[f];
    if (field.is_null || field.start < 0 || (size >= 0 && field.siz != size) || field.siz < 0 ||
        qint64(field.start) + field.siz > kPageSize)
        return nullptr;
    return state_->mdb->pg_buf + field.start;
}

std::optional<qint64> JetTable::integer(int column) const {
    const JetType type = columns_.at(column).type;
    if (type == JetType::Bool) {
        // Jet stores a Yes/No value as its bit in the null mask: set means Yes.
        const int f = state_->fieldOf.at(column);
        return f < 0 ? 0 : (state_->fields[f].is_null ? 0 : 1);
    }
    const unsigned char *p = nullptr;
    switch (type) {
    case JetType::Byte:
        if ((p = fieldBytes(column, 1)))
            return p[0];
        break;
    case JetType::Int:
        // The low byte comes first, and the cast restores the sign: FE FF makes 65534, which
        // becomes -2.
        if ((p = fieldBytes(column, 2)))
            return qint16(quint16(p[0] | p[1] << 8));
        break;
    case JetType::Long:
        // Each byte is widened before its shift, since a top byte of 0x80 or more would overflow a
        // signed int.
        if ((p = fieldBytes(column, 4)))
            return qint32(quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24);
        break;
    default:
        break;
    }
    return std::nullopt;
}

std::optional<qint64> JetTable::money(int column) const {
    if (columns_.at(column).type != JetType::Money)
        return std::nullopt;
    const unsigned char *p = fieldBytes(column, 8);
    if (!p)
        return std::nullopt;
    // The stored form is already a little-endian count of 1/10000 units.
    quint64 v = 0;
    // Runs from the highest byte down: 10 27 followed by six zero bytes gives 10000, one whole
    // currency unit. The cast below brings back negative amounts.
    for (int i = 7; i >= 0; --i)
        v = v << 8 | p[i];
    return qint64(v);
}

std::optional<std::pair<QString, QString>> JetTable::dateTime(int column) const {
    if (columns_.at(column).type != JetType::DateTime)
        return std::nullopt;
    const unsigned char *p = fieldBytes(column, 8);
    if (!p)
        return std::nullopt;
    // Copied with memcpy because the field may lie at an address not aligned for a double. The
    // range test below is negated so that a NaN, for which both comparisons are false, is refused
    // too.
    double days = 0;
    std::memcpy(&days, p, sizeof days);
    // Jet's dates run from year 100 to 9999.
    if (!(days >= -657434.0 && days <= 2958466.0))
        return std::nullopt;
    tm t{};
    // Day 0 is 1899-12-30 and the fraction is the time of day, so 1.5 gives 1899-12-31 and
    // 12:00:00.
    mdb_date_to_tm(days, &t);
    return std::pair{QString::asprintf("%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday),
                     QString::asprintf("%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec)};
}

// A null string means there is no readable value, an empty one that the value has no characters.
// Currency and date columns give null here; money() and dateTime() read them.
QString JetTable::text(int column) const {
    const JetType type = columns_.at(column).type;
    if (type == JetType::Byte || type == JetType::Int || type == JetType::Long || type == JetType::Bool) {
        const auto v = integer(column);
        return v ? QString::number(*v) : QString();
    }
    if (type != JetType::Text && type != JetType::Memo && type != JetType::Float && type != JetType::Double)
        return QString();
    const unsigned char *p = fieldBytes(column, -1);
    if (!p)
        return QString();
    const int f = state_->fieldOf.at(column);
    const int size = state_->fields[f].siz;
    MdbHandle *mdb = state_->mdb;
    size_t bind = kTextBindSize;
    // The length takes 30 bits, so the top two bits of the fourth byte are masked off. A memo of
    // 100000 bytes raises the bind size to 200016, while one of 50 bytes keeps the standing 16384.
    if (type == JetType::Memo && size >= 4) {
        // The memo's length sits in its first four bytes; decoding makes at most
        // two UTF-8 bytes of each stored byte. A length beyond the file is damage.
        const quint32 stored =
            (quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16) | (quint32(p[3] & 0x3f) << 24);
        if (qint64(stored) > state_->fileSize)
            throw MigrationError(
                QStringLiteral(
                    "table %1, row %2, column %3: the long text claims %4 bytes, more than the whole "
                    "file; the file is damaged")
                    .arg(name_)
                    .arg(rowNumber_)
                    .arg(columns_.at(column).name)
                    .arg(stored));
        bind = std::max(bind, size_t(stored) * 2 + 16);
    }
    // The bind size is a setting of the shared handle, so it is put back right after the call,
    // before the null check can return.
    mdb_set_bind_size(mdb, bind);
    const auto *col = static_cast<MdbColumn *>(g_ptr_array_index(state_->def->columns, column));
    gchar *raw = mdb_col_to_string(mdb, mdb->pg_buf, state_->fields[f].start, col->col_type, size);
    mdb_set_bind_size(mdb, kTextBindSize);
    if (!raw)
        return QString();
    QString out = QString::fromUtf8(raw);
    g_free(raw);
    // A present value stays a present value, however short.
    if (out.isNull())
        out = QStringLiteral("");
    return out;
}

} // namespace qm
