#include "platform/gbk_text.h"

#include <QStringEncoder>

namespace qm {

QByteArray toGbk(QStringView text) {
    // Opening the ICU converter costs more than converting a name, so each
    // thread keeps one; being stateless, it carries nothing between calls.
    thread_local QStringEncoder encoder("GBK", QStringConverter::Flag::Stateless |
                                                   QStringConverter::Flag::ConvertInvalidToNull);
    return encoder.encode(text);
}

} // namespace qm
