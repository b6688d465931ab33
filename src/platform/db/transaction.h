#pragma once

namespace qm {

class Database;

// Runs a batch as one unit: rolled back unless commit() is reached.
class Transaction {
  public:
    explicit Transaction(Database &db);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit();

  private:
    Database &db_;
    bool done_ = false;
};

// One consistent read of the database while it lasts. Reading many rows one
// statement at a time inside it, a file is locked, checked and its cached
// pages validated once instead of once a statement (at a row a statement,
// several times quicker); a server answers every statement from one
// snapshot. Inside a transaction already, it does nothing. Keep it short:
// while it lasts, another program cannot commit to a file.
class ReadTransaction {
  public:
    explicit ReadTransaction(Database &db);
    ~ReadTransaction();
    ReadTransaction(const ReadTransaction &) = delete;
    ReadTransaction &operator=(const ReadTransaction &) = delete;

  private:
    Database &db_;
    bool began_ = false;
};

} // namespace qm
