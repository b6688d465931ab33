// The peer of bench_startup and bench_login_dialog: a plain Qt dialog of
// about twenty lines, timed the same way from process start to the dialog on
// screen.
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFormLayout>
#include <QLineEdit>
#include <QThread>
#include <QWindow>

#include <cstdio>
#include <ctime>
#include <unistd.h>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QDialog dialog;
    auto *form = new QFormLayout(&dialog);
    form->addRow(QStringLiteral("用户名"), new QLineEdit);
    auto *password = new QLineEdit;
    password->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("密码"), password);
    form->addRow(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel));
    dialog.show();
    // On screen as the desk's smoke test waits for it: looked at every millisecond.
    QDeadlineTimer patience(5000);
    QCoreApplication::processEvents();
    while (!(dialog.windowHandle() && dialog.windowHandle()->isExposed()) && !patience.hasExpired()) {
        QThread::msleep(1);
        QCoreApplication::processEvents();
    }

    QFile stat(QStringLiteral("/proc/self/stat"));
    QFile uptime(QStringLiteral("/proc/uptime"));
    if (!stat.open(QIODevice::ReadOnly) || !uptime.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray s = stat.readAll();
    const double startTicks = s.mid(s.lastIndexOf(')') + 2).split(' ').value(19).toDouble();
    const double up = uptime.readAll().split(' ').value(0).toDouble();
    timespec cpu{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    std::printf("plain dialog shown: %.0f ms after process start, %.0f ms processor time\n",
                (up - startTicks / double(sysconf(_SC_CLK_TCK))) * 1000.0,
                double(cpu.tv_sec) * 1e3 + double(cpu.tv_nsec) / 1e6);
    return 0;
}
