#pragma once

#include <QString>

#include <array>

namespace qm {

// The 27 guarded operations; the number of each is its column qx<number> in
// manager and the number its refusal names.
enum class Permission {
    NewSlip = 1,
    SaveSlip,
    PrintSlip,
    Records,
    DrugTable,
    AddressTable,
    FormulaTable,
    DiagnosisTable,
    AdviceTable,
    HistoryTable,
    SymptomTable,
    Settings,
    Users,
    Backup,
    Restore,
    Compact,
    DeleteRecord,
    DeleteAllRecords,
    PrintRecord,
    ExportRecords,
    SaveFollowUp,
    EditDrug,
    DeleteDrug,
    DeleteAllDrugs,
    ExportDrugs,
    ImportDrugs,
    ImportPrescriptions,
};

inline constexpr int kPermissionCount = 27;

constexpr int permissionNumber(Permission p) {
    return static_cast<int>(p);
}

// Every permission in number order.
const std::array<Permission, kPermissionCount> &allPermissions();

// The caption of the permission's check box in the user editor ("01 新建").
QString permissionCaption(Permission p);

// The manager column holding the permission ("qx1").
QString permissionColumn(Permission p);

} // namespace qm
