/*
 * Builds the about box: the banner, a line with title, version and maker, and the program folder
 * given by the caller.
 */
#include "desk/ui/about_dialog.h"

#include "app/ui/banner.h"
#include "platform/program_title.h"
#include "platform/version.h"

#include <QLabel>
#include <QVBoxLayout>

namespace qm {

AboutDialog::AboutDialog(const QString &programFolder, QWidget *parent)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("关于软件"));
    auto *version =
        new QLabel(programTitle() + QStringLiteral(" Ver" QUENMORI_VERSION "  ") + makerText(), this);
    version->setObjectName(QStringLiteral("versionLine"));
    auto *folder = new QLabel(QStringLiteral("程序文件夹：") + programFolder, this);
    folder->setObjectName(QStringLiteral("folderLine"));
    // Lets the user mark the path with the mouse and copy it.
    folder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *layout = new QVBoxLayout(this);
    // No margin at the top and sides, so the banner reaches the window's edges.
    layout->setContentsMargins(0, 0, 0, 12);
    layout->addWidget(new Banner(this));
    layout->addWidget(version, 0, Qt::AlignHCenter);
    layout->addWidget(folder, 0, Qt::AlignHCenter);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

} // namespace qm
