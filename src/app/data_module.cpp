#include "app/data_module.h"

#include "app/schema.h"

#include "platform/database.h"
#include "platform/prompter.h"

namespace qm {

QString openFailureText() {
    return QStringLiteral(
        "数据库文件打开出错，库文件名为 data.mdb，请确认数据库文件和本系统在同一个目录下。");
}

bool openDataModule(Database &db, Prompter &prompter) {
    try {
        db.open();
    } catch (const DbError &e) {
        const QString title = QStringLiteral("Quenmori");
        prompter.show(nullptr, {title, Icon::None, openFailureText(), Ok});
        prompter.show(nullptr, {title, Icon::Critical, e.message(), Ok});
        return false;
    }
    try {
        ensurePrescriptionKeyIndex(db);
    } catch (const DbError &) {
        // A file that cannot be written still opens; its lists only read slower.
    }
    return true;
}

} // namespace qm
