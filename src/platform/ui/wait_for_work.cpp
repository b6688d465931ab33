/*
 * Runs the work on a second thread while a local event loop keeps this one painting. The thread
 * uses this function's locals by reference, which holds because the function waits for it before
 * returning.
 */
#include "platform/ui/wait_for_work.h"

#include "platform/ui/busy_cursor.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <exception>
#include <memory>

namespace qm {

void waitForWork(QWidget *parent, const QString &text, const std::function<void()> &work) {
    BusyCursor busy;
    std::exception_ptr failure;
    std::unique_ptr<QThread> thread(QThread::create([&work, &failure] {
        try {
            work();
        } catch (...) {
            // An exception leaving the thread would end the program, so it is kept here and read
            // only after wait().
            failure = std::current_exception();
        }
    }));
    QProgressDialog note(text, QString(), 0, 0, parent);
    note.setWindowModality(Qt::ApplicationModal);
    note.setCancelButton(nullptr);
    note.setMinimumDuration(0);
    note.reset(); // shown by the timer below, not at once
    QTimer later;
    later.setSingleShot(true);
    QObject::connect(&later, &QTimer::timeout, &note, [&note] { note.show(); });
    QEventLoop loop;
    // The signal comes from the other thread and is queued, so work that ends before exec() still
    // stops the loop.
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    later.start(400);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    thread->wait();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace qm
