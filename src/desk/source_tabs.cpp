/*
 * Creates the three source pages in a fixed order. The database and the slip are held by reference
 * and must outlive the tabs.
 */
#include "source_tabs.h"

namespace qm {

SourceTabs::SourceTabs(Database &db, Services services, SlipPanel &slip, QWidget *parent)
    : QTabWidget(parent), db_(db), services_(services), slip_(slip)
{
    setObjectName(QStringLiteral("Pg1"));
    // Pages are numbered as they are added: F3 is index 0, F4 is 1, F5 is 2.
    for (const char *caption : {"调药品(F3)", "调验方(F4)", "调原方(F5)"})
        addTab(new QWidget(this), QString::fromUtf8(caption));
}

void SourceTabs::BtnListYpClick() {}

void SourceTabs::btnListAyfClick() {}

void SourceTabs::BtnListA3Click() {}

void SourceTabs::listAll()
{
    BtnListYpClick();
    btnListAyfClick();
    BtnListA3Click();
}

} // namespace qm
