/*
 * Holds the table that ties each desk command to the window or job behind it. Program::desk()
 * walks the rows once, adds an action for each and connects it so that the row's permission is
 * asked first and its open function runs only when the session allows it. The open functions here
 * therefore make no permission check of their own. They receive the session and the desk; the desk
 * serves as parent widget, and its report viewer is passed on to the windows that take one.
 */
#include "program/window_commands.h"

#include "admin/ui/audit_log_window.h"
#include "admin/ui/lock_window.h"
#include "admin/ui/print_settings_dialog.h"
#include "admin/ui/settings_dialog.h"
#include "admin/ui/template_designer.h"
#include "admin/ui/users_dialog.h"
#include "maintenance/ui/database_commands.h"
#include "maintenance/ui/import_window.h"
#include "records/ui/records_browser.h"
#include "store/reference_rows.h"
#include "tables/ui/table_editors.h"
#include "takings/ui/takings_door.h"

namespace qm {

// The table is built on the first call and lives until the program ends. Program::desk() keeps
// references to single rows inside its action handlers, so the vector has to stay const and
// static: a copy or a reallocation would leave those references dangling. Names should differ,
// because Program::command() looks an action up by its name.
const std::vector<WindowCommand> &windowCommands() {
    using enum DeskPlace;
    // Designated initialisers must follow the order in which WindowCommand declares its fields. An
    // omitted field takes the default of the struct: no hint becomes an empty tool tip text,
    // newGroup is false and icon is SP_CustomBase. Each open is a lambda without captures, since
    // only such a lambda converts to the plain function pointer of the struct; whatever it needs
    // has to come through s and d.
    static const std::vector<WindowCommand> rows = {
        {.name = "NCfgl",
         .caption = u"处方管理(&G)",
         .place = FileMenu,
         .permission = Permission::Records,
         .open = [](Session &s, DeskWindow &d) { openRecordsBrowser(s, d.reportViewer(), &d); },
         .hint = u"处方管理"},
        {.name = "NTj",
         .caption = u"统计(&T)",
         .place = FileMenu,
         .permission = Permission::Records,
         .open =
             [](Session &s, DeskWindow &d) {
                 // Fetched once and captured by reference below, together with the session, so
                 // both must outlive the takings window that may call back.
                 ReportViewer &viewer = d.reportViewer();
                 // The callback lets the takings window show the prescriptions behind a figure: it
                 // hands over their keys and, where it has one, the span of days, and the records
                 // browser opens over the widget it names.
                 openTakings(
                     s, viewer,
                     [&s, &viewer](QWidget *parent, std::vector<qint64> ids,
                                   const std::optional<DaySpan> &days) {
                         // Without a span both dates are null. RecordsBrowser::listKeys() then
                         // lists the rows but leaves its date boxes at their starting values.
                         openRecordsBrowserOn(s, viewer, parent, std::move(ids), days ? days->first : QDate(),
                                              days ? days->last : QDate());
                     },
                     &d);
             },
         .hint = u"按日、月、医生或机号统计业务"},

        {.name = "Nypb",
         .caption = u"药品表",
         .place = SettingsMenu,
         .permission = Permission::DrugTable,
         .open = [](Session &s, DeskWindow &d) { openDrugEditor(s, &d); }},
        {.name = "Ndzb",
         .caption = u"住址表",
         .place = SettingsMenu,
         .permission = Permission::AddressTable,
         .open = [](Session &s, DeskWindow &d) { openTermEditor(s, &d, term_kind::Address); }},
        {.name = "Nyfb",
         .caption = u"验方表",
         .place = SettingsMenu,
         .permission = Permission::FormulaTable,
         .open = [](Session &s, DeskWindow &d) { openFormulaEditor(s, &d); }},
        {.name = "NZdb",
         .caption = u"诊断表",
         .place = SettingsMenu,
         .permission = Permission::DiagnosisTable,
         .open = [](Session &s, DeskWindow &d) { openTermEditor(s, &d, term_kind::Diagnosis); }},
        {.name = "NYzb",
         .caption = u"医嘱表",
         .place = SettingsMenu,
         .permission = Permission::AdviceTable,
         .open = [](Session &s, DeskWindow &d) { openTermEditor(s, &d, term_kind::Advice); }},
        {.name = "NJws",
         .caption = u"既往史表",
         .place = SettingsMenu,
         .permission = Permission::HistoryTable,
         .open = [](Session &s, DeskWindow &d) { openTermEditor(s, &d, term_kind::History); }},
        {.name = "NLczzb",
         .caption = u"临床症状表",
         .place = SettingsMenu,
         .permission = Permission::SymptomTable,
         .open = [](Session &s, DeskWindow &d) { openTermEditor(s, &d, term_kind::Symptom); }},
        {.name = "NJBSet",
         .caption = u"基本设置",
         .place = SettingsMenu,
         .permission = Permission::Settings,
         .open = [](Session &s, DeskWindow &d) { openSettings(s, &d); },
         .newGroup = true},
        {.name = "NPrintSet",
         .caption = u"打印设置",
         .place = SettingsMenu,
         .permission = Permission::Settings,
         .open = [](Session &s, DeskWindow &d) { openPrintSettings(s, d.reportViewer(), &d); },
         .hint = u"本机打印的偏移、缩放、测试页和打印存档"},
        {.name = "NTemplateDesign",
         .caption = u"打印模板设计",
         .place = SettingsMenu,
         .permission = Permission::Settings,
         .open = [](Session &s, DeskWindow &d) { openTemplateDesigner(s, d.reportViewer(), &d); },
         .hint = u"在空白处方笺的图片上摆放处方笺的各项内容"},
        {.name = "NCautionRules",
         .caption = u"用药提醒规则",
         .place = SettingsMenu,
         .permission = Permission::Settings,
         .open = [](Session &s, DeskWindow &d) { openCautionRuleEditor(s, &d); },
         .hint = u"保存、打印处方时核对的十八反、十九畏、妊娠禁忌、过敏及诊所自定的规则"},
        {.name = "NManager",
         .caption = u"管理员设置",
         .place = SettingsMenu,
         .permission = Permission::Users,
         .open = [](Session &s, DeskWindow &d) { openUsersEditor(s, &d); }},
        {.name = "NAuditLog",
         .caption = u"操作日志",
         .place = SettingsMenu,
         .permission = Permission::Users,
         .open = [](Session &s, DeskWindow &d) { openAuditLog(s, &d); },
         .hint = u"谁在何时做了哪些更改"},

        {.name = "Ndatabf",
         .caption = u"数据库备份",
         .place = OptionsMenu,
         .permission = Permission::Backup,
         .open = [](Session &s, DeskWindow &d) { backUpDatabase(s, &d); }},
        {.name = "NDataHf",
         .caption = u"数据库恢复",
         .place = OptionsMenu,
         .permission = Permission::Restore,
         .open = [](Session &s, DeskWindow &d) { restoreDatabaseFromBackup(s, &d); }},
        {.name = "NDataYS",
         .caption = u"数据库压缩",
         .place = OptionsMenu,
         .permission = Permission::Compact,
         .open = [](Session &s, DeskWindow &d) { openCompaction(s, &d); }},
        {.name = "NDrYp",
         .caption = u"导入药品数据",
         .place = OptionsMenu,
         .permission = Permission::ImportDrugs,
         .open = [](Session &s, DeskWindow &d) { openImportWindow(s, ImportMode::Drugs, &d); },
         .newGroup = true},
        {.name = "NDrCf",
         .caption = u"导入处方数据",
         .place = OptionsMenu,
         .permission = Permission::ImportPrescriptions,
         .open = [](Session &s, DeskWindow &d) { openImportWindow(s, ImportMode::Prescriptions, &d); }},

        // No permission guards the lock.
        {.name = "BtnLock",
         .caption = u"锁屏(L)",
         .place = ToolBar,
         .permission = std::nullopt,
         .open =
             [](Session &s, DeskWindow &d) {
                 // Only EndProgram closes the desk, and without a question; after another outcome
                 // the user is back at the desk.
                 if (lockScreen(s, &d) == LockOutcome::EndProgram)
                     d.exitWithoutAsking();
             },
         .icon = QStyle::SP_BrowserStop},
    };
    return rows;
}

} // namespace qm
