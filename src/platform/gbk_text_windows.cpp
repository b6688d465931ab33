#include "platform/gbk_text.h"

#include <windows.h>

namespace qm {

namespace {

QByteArray encode(const wchar_t *units, int count) {
    const char zero[] = {0};
    const int size =
        ::WideCharToMultiByte(936, WC_NO_BEST_FIT_CHARS, units, count, nullptr, 0, zero, nullptr);
    QByteArray bytes(size, Qt::Uninitialized);
    ::WideCharToMultiByte(936, WC_NO_BEST_FIT_CHARS, units, count, bytes.data(), size, zero, nullptr);
    return bytes;
}

bool decodesTo(const QByteArray &bytes, QStringView text) {
    const int size = ::MultiByteToWideChar(936, 0, bytes.constData(), int(bytes.size()), nullptr, 0);
    if (size != text.size())
        return false;
    std::wstring back(std::size_t(size), L'\0');
    ::MultiByteToWideChar(936, 0, bytes.constData(), int(bytes.size()), back.data(), size);
    return QStringView(back.data(), size) == text;
}

} // namespace

QByteArray toGbk(QStringView text) {
    if (text.isEmpty())
        return {};
    const auto *units = reinterpret_cast<const wchar_t *>(text.utf16());
    QByteArray whole = encode(units, int(text.size()));
    if (decodesTo(whole, text))
        return whole;
    // The system maps some characters GBK lacks to look-alikes (and a lone
    // surrogate to anything): character by character, what does not come
    // back as it went becomes the zero byte.
    QByteArray bytes;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length =
            text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate() ? 2 : 1;
        const QStringView character = text.mid(i, length);
        const QByteArray one = encode(units + i, int(length));
        bytes += decodesTo(one, character) ? one : QByteArray(1, '\0');
        i += length;
    }
    return bytes;
}

} // namespace qm
