#pragma once

#include <QString>
#include <QStringList>

namespace qm {

// The clinic's own certificate authority and the server's certificate made
// with it, so every computer can tell the clinic's server from an impostor.
struct ServerCertificates {
    QString authority; // server-ca.crt: for every computer's program folder
    QString
        authorityKey; // server-ca.key: signs the next server certificate; stays with whoever keeps the server
    QString certificate;        // server.crt: the server's ssl_cert_file
    QString key;                // server.key: the server's ssl_key_file (owner-only)
    bool authorityMade = false; // false: the authority in the folder was used again
};

// Makes them in dir with the openssl program: the authority once (a later
// run signs with the one in dir, so the computers keep their copy), and a
// certificate for the server under every name and address in names (what
// the computers' quenmori.ini put as host=). Keys are readable by their
// owner only. Throws std::runtime_error with a Chinese message.
ServerCertificates makeServerCertificates(const QString &dir, const QStringList &names);

// Whether a name may go into a certificate: a host name or an IP address.
bool isCertificateName(const QString &name);

} // namespace qm
