#pragma once

#include <QString>

namespace qm {

// Where a server database lives and who connects to it: the connection
// settings of quenmori.ini. The password travels to the server only; it is
// never in a message, a log or a command line.
struct ServerTarget {
    QString host; // a name, an address, or the folder of a Unix socket; empty: this computer's socket
    QString port;
    QString dbname;
    QString user;
    QString password;
    QString passfile;
    QString sslmode; // empty: "verify-full" for another computer, "prefer" for this one
    // The clinic's certificate authority, whose certificate the server must
    // show (empty: the client library's own default), and this computer's
    // own certificate and key where the server asks for one.
    QString sslrootcert;
    QString sslcert;
    QString sslkey;
    // "host:port/dbname", for messages.
    QString describe() const;
    // Whether the server is this computer (its socket or its loopback name).
    bool local() const;
    // The sslmode the connection asks for.
    QString effectiveSslMode() const;
    // For another computer "require": the password is proven to the server
    // only over the very connection whose certificate was checked, so an
    // impostor in between learns nothing it can use.
    QString effectiveChannelBinding() const;
};

// What the clinic is told when a connection to target fails for the client
// library's reason (its own words follow on a line of their own).
QString connectionFailureText(const ServerTarget &target, const QString &reason);

} // namespace qm
