/*
 * Runs the openssl program to issue a server certificate signed by an authority kept in the same
 * folder. makeServerCertificates checks the names before it creates anything, then makes the
 * authority if its certificate or key is absent, a new server key, a request and an extensions
 * file, and signs. Each step reads files left by an earlier one, so the order is fixed. A failed
 * step throws and leaves the files written so far.
 */
#include "setup/server_certificates.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <stdexcept>

namespace qm {

namespace {

// Outlasts the server's certificate more than four times (3650 / 825), so one authority can sign
// several in turn.
constexpr int kAuthorityDays = 3650;
// A server certificate lasts as long as clients are asked to trust one.
constexpr int kServerDays = 825;

// Waits for one openssl command, at most two minutes (120000 ms), and throws unless it ends
// normally with code 0. waitForFinished is also false when the program could not start. The
// message is what, then openssl's standard error.
void runOpenssl(const QStringList &args, const QString &what) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (program.isEmpty())
        throw std::runtime_error(
            QStringLiteral("找不到 openssl 程序，无法生成证书。请先安装 openssl 软件包。").toStdString());
    QProcess process;
    process.setProgram(program);
    process.setArguments(args);
    // A command that reads standard input meets its end at once instead of waiting out the time
    // limit.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        throw std::runtime_error(
            QStringLiteral("%1失败：\n%2")
                .arg(what, QString::fromLocal8Bit(process.readAllStandardError()).trimmed())
                .toStdString());
}

void ownerOnly(const QString &path) {
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// A new P-256 key, owner-only from its first byte.
void makeKey(const QString &path) {
    // The key goes into a newly created file, restricted while still empty, instead of one with
    // the permissions an old file had.
    QFile::remove(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw std::runtime_error(QStringLiteral("无法写入 %1").arg(path).toStdString());
    file.close();
    runOpenssl({QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("EC"),
                QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-out"),
                path},
               QStringLiteral("生成密钥 %1 ").arg(path));
    ownerOnly(path);
}

// An IPv4 or IPv6 address as written; openssl checks it further.
bool isAddress(const QString &name) {
    static const QRegularExpression v4(
        QStringLiteral("^(25[0-5]|2[0-4]\\d|1?\\d?\\d)(\\.(25[0-5]|2[0-4]\\d|1?\\d?\\d)){3}$"));
    static const QRegularExpression v6(QStringLiteral("^[0-9A-Fa-f:.]{2,45}$"));
    // The colon decides for IPv6: a host name such as cafe fits the v6 pattern too, but has none
    // and so counts as a DNS name.
    return v4.match(name).hasMatch() || (name.contains(u':') && v6.match(name).hasMatch());
}

} // namespace

bool isCertificateName(const QString &name) {
    if (isAddress(name))
        return true;
    // Labels have 1 to 63 characters (1 + 61 + 1) and neither start nor end with a hyphen:
    // clinic-1.local passes, -clinic and a..b do not.
    static const QRegularExpression hostName(QStringLiteral(
        "^(?=.{1,253}$)[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}"
        "[A-Za-z0-9])?)*$"));
    return hostName.match(name).hasMatch();
}

ServerCertificates makeServerCertificates(const QString &dir, const QStringList &names) {
    if (names.isEmpty())
        throw std::runtime_error(
            QStringLiteral("请写出服务器的名称或 IP 地址（各电脑 quenmori.ini 中 host= 写的那个）。")
                .toStdString());
    QStringList alternatives;
    for (const QString &name : names) {
        if (!isCertificateName(name))
            throw std::runtime_error(
                QStringLiteral("“%1”不是服务器的名称或 IP 地址，证书没有生成。").arg(name).toStdString());
        alternatives << (isAddress(name) ? QStringLiteral("IP:") : QStringLiteral("DNS:")) + name;
    }
    if (!QDir().mkpath(dir))
        throw std::runtime_error(QStringLiteral("无法创建文件夹 %1").arg(dir).toStdString());
    const QDir out(dir);
    ServerCertificates made;
    made.authority = out.absoluteFilePath(QStringLiteral("server-ca.crt"));
    made.authorityKey = out.absoluteFilePath(QStringLiteral("server-ca.key"));
    made.certificate = out.absoluteFilePath(QStringLiteral("server.crt"));
    made.key = out.absoluteFilePath(QStringLiteral("server.key"));
    const QString request = out.absoluteFilePath(QStringLiteral("server.csr"));
    const QString extensions = out.absoluteFilePath(QStringLiteral("server.ext"));

    // Signing needs both files, so if one is missing both are made anew, and the computers then
    // need the new server-ca.crt.
    if (!QFileInfo::exists(made.authority) || !QFileInfo::exists(made.authorityKey)) {
        makeKey(made.authorityKey);
        runOpenssl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-new"),
                    QStringLiteral("-key"), made.authorityKey, QStringLiteral("-out"), made.authority,
                    QStringLiteral("-days"), QString::number(kAuthorityDays), QStringLiteral("-subj"),
                    QStringLiteral("/CN=Quenmori clinic authority"), QStringLiteral("-addext"),
                    QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                    QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")},
                   QStringLiteral("生成本诊所的证书颁发机构"));
        made.authorityMade = true;
    }
    // The server's key is new on every run, so server.key and server.crt must be installed
    // together.
    makeKey(made.key);
    runOpenssl({QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-key"), made.key,
                QStringLiteral("-out"), request, QStringLiteral("-subj"),
                QStringLiteral("/CN=") + names.first()},
               QStringLiteral("生成服务器证书的申请"));
    {
        // The names go in this file because openssl x509 does not take extensions from a request
        // by default. The block closes it before openssl reads it.
        QFile ext(extensions);
        if (!ext.open(QIODevice::WriteOnly))
            throw std::runtime_error(QStringLiteral("无法写入 %1").arg(extensions).toStdString());
        ext.write(QStringLiteral("basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature,"
                                 "keyEncipherment\nextendedKeyUsage=serverAuth\nsubjectAltName=%1\n")
                      .arg(alternatives.join(u','))
                      .toUtf8());
    }
    runOpenssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), request,
                QStringLiteral("-CA"), made.authority, QStringLiteral("-CAkey"), made.authorityKey,
                QStringLiteral("-days"), QString::number(kServerDays), QStringLiteral("-extfile"), extensions,
                QStringLiteral("-out"), made.certificate},
               QStringLiteral("签发服务器证书"));
    QFile::remove(request);
    QFile::remove(extensions);
    return made;
}

} // namespace qm
