#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

namespace qm {

// FreeXL parses the whole file at open and, fed a damaged file, can read and
// write past its buffers (found by fuzzing). It therefore runs in a reader
// process of its own with a memory and a time limit, kept for as long as the
// workbook is open and ended with the program. What the two say to each
// other is the same on every system (xls_workbook.cpp); only how the process
// is started, waited for and ended is the system's (the forms of this file).

// The reader may use this much memory beyond what it has mapped at start.
inline constexpr qint64 kXlsReaderMemory = qint64(3) << 30;
// And this much processor time over its life: a file that keeps FreeXL
// going round for longer is damaged (a large workbook takes seconds).
inline constexpr int kXlsReaderSeconds = 300;

// One side's end of the pipe between the program and its reader.
class ReaderPipe {
  public:
    virtual ~ReaderPipe() = default;
    // Up to most bytes; 0 when the other side has gone.
    virtual qint64 readSome(char *into, qint64 most) = 0;
    // False when the other side has gone.
    virtual bool writeAll(const char *data, qint64 size) = 0;
};

// The reader's side: reads the file and answers the program until it goes,
// then ends the process (xls_workbook.cpp). path is as pathForCLibrary gives it.
[[noreturn]] void serveXlsWorkbook(const QByteArray &path, ReaderPipe &pipe);

// The reader's own program, where it is one (Windows, which cannot fork):
// serves the file its hidden argument names to the program that started it.
int runXlsReaderProgram();

// The program's side: a reader process for one file, started at once.
class XlsReaderProcess : public ReaderPipe {
  public:
    // Throws WorkbookError when no process can be started.
    explicit XlsReaderProcess(const QString &path);
    ~XlsReaderProcess() override;
    XlsReaderProcess(const XlsReaderProcess &) = delete;
    XlsReaderProcess &operator=(const XlsReaderProcess &) = delete;

    qint64 readSome(char *into, qint64 most) override;
    bool writeAll(const char *data, qint64 size) override;
    // Ends the process at once, whatever it was doing, and waits for it.
    void stop();

    struct System; // the system's handles

  private:
    std::unique_ptr<System> system_;
};

} // namespace qm
