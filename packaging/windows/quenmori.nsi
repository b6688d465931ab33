; The Windows installer of Quenmori, built by scripts/windows/package.sh:
;   makensis -DVERSION=1.5.2 -DSTAGE=<folder> -DOUTFILE=<setup.exe> -DFILES=<list.nsh> quenmori.nsi
; STAGE holds the program as it is installed; FILES (written by package.sh)
; installs and removes exactly those files, so the uninstaller never deletes
; anything it did not put there — a clinic's folder copied into the program
; folder (a portable copy) stays.
; A 64-bit installer: the program runs on 64-bit Windows only, and so the
; installer is tried under the same 64-bit Wine as the program.
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma

!define PRODUCT "Quenmori"
!define PUBLISHER "Quenmori"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quenmori"
!define SETTINGS_KEY "Software\Quenmori"

; The installer's name per language: the English pages keep to Latin letters,
; so they read on a Windows whose dialog font has no Chinese characters.
Name "$(QM_NAME)"
OutFile "${OUTFILE}"
BrandingText "Quenmori ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "Quenmori"
VIAddVersionKey /LANG=0 "FileDescription" "Quenmori 处方台 安装程序"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "Quenmori"

; Program Files for every user of the computer (asks for administrator
; rights), or the user's own programs folder without them.
!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_INSTALLMODE_INSTDIR "Quenmori"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${SETTINGS_KEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallDir"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_KEY "${SETTINGS_KEY}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_VALUENAME "InstallDir"
!define MULTIUSER_INSTALLMODEPAGE_TEXT_CURRENTUSER "$(QM_JUST_ME)"
!include MultiUser.nsh
!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include WordFunc.nsh
!include x64.nsh

!define MUI_ICON "${STAGE}\quenmori.ico"
!define MUI_UNICON "${STAGE}\quenmori.ico"
!define MUI_ABORTWARNING

!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\bin\quenmori.exe"
!define MUI_FINISHPAGE_RUN_TEXT "$(QM_RUN_NOW)"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; English first: a Windows whose language is neither gets English; a
; Chinese one gets Chinese.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "SimpChinese"

LangString QM_NAME ${LANG_SIMPCHINESE} "Quenmori 处方台"
LangString QM_NAME ${LANG_ENGLISH} "Quenmori prescription desk"
LangString QM_JUST_ME ${LANG_SIMPCHINESE} "只为我安装(&M)"
LangString QM_JUST_ME ${LANG_ENGLISH} "Only for &me"
LangString QM_RUN_NOW ${LANG_SIMPCHINESE} "现在启动 Quenmori 处方台"
LangString QM_RUN_NOW ${LANG_ENGLISH} "Start Quenmori now"
LangString QM_SEC_PROGRAM ${LANG_SIMPCHINESE} "Quenmori 处方台（必需）"
LangString QM_SEC_PROGRAM ${LANG_ENGLISH} "Quenmori (required)"
LangString QM_SEC_DESKTOP ${LANG_SIMPCHINESE} "桌面快捷方式"
LangString QM_SEC_DESKTOP ${LANG_ENGLISH} "Desktop shortcut"
LangString QM_SEC_BACKUP ${LANG_SIMPCHINESE} "每晚自动备份"
LangString QM_SEC_BACKUP ${LANG_ENGLISH} "Nightly backup"
LangString QM_DESC_PROGRAM ${LANG_SIMPCHINESE} "处方台、管理工具和它们需要的文件。诊所的数据另外存放，卸载时不会删除。"
LangString QM_DESC_PROGRAM ${LANG_ENGLISH} "The desk, the quenmori-admin companion and the files they need. The clinic's data is kept elsewhere and never removed by the uninstaller."
LangString QM_DESC_DESKTOP ${LANG_SIMPCHINESE} "在桌面上放一个启动处方台的快捷方式。"
LangString QM_DESC_DESKTOP ${LANG_ENGLISH} "A shortcut on the desktop that starts the desk."
LangString QM_DESC_BACKUP ${LANG_SIMPCHINESE} "在任务计划程序里登记每晚 21:30 的备份（那时电脑没开，就在开机后补做）。以后用 quenmori-admin schedule-backup 修改或关闭。"
LangString QM_DESC_BACKUP ${LANG_ENGLISH} "A Task Scheduler task backs up the database every day at 21:30, or soon after when the computer was off. quenmori-admin schedule-backup changes or ends it."
LangString QM_DESK ${LANG_SIMPCHINESE} "Quenmori 处方台"
LangString QM_DESK ${LANG_ENGLISH} "Quenmori 处方台"
LangString QM_COMPANION ${LANG_SIMPCHINESE} "Quenmori 管理工具（命令行）"
LangString QM_COMPANION ${LANG_ENGLISH} "Quenmori 管理工具（命令行）"
LangString QM_NEWER ${LANG_SIMPCHINESE} "这台电脑上已经装有更新的 Quenmori $0。要装这个较旧的版本 ${VERSION}，请先卸载新的版本。"
LangString QM_NEWER ${LANG_ENGLISH} "A newer Quenmori ($0) is installed on this computer. Uninstall it first to install the older version ${VERSION}."
LangString QM_NOT64 ${LANG_SIMPCHINESE} "Quenmori 需要 64 位的 Windows 10 或 Windows 11。"
LangString QM_NOT64 ${LANG_ENGLISH} "Quenmori needs 64-bit Windows 10 or Windows 11."
LangString QM_KEPT ${LANG_SIMPCHINESE} "程序已卸载。诊所的数据没有删除，仍保存在：$\r$\n$LOCALAPPDATA\Quenmori$\r$\n（或者环境变量 QUENMORI_HOME 所指的文件夹、与程序放在一起的 data.mdb 所在的文件夹）。"
LangString QM_KEPT ${LANG_ENGLISH} "The program was removed. The clinic's data was not: it is still in$\r$\n$LOCALAPPDATA\Quenmori$\r$\n(or the folder QUENMORI_HOME names, or a folder holding data.mdb beside the program)."

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_OK|MB_ICONSTOP "$(QM_NOT64)" /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}
  SetRegView 64
  ; A folder given with /D= wins over the one the install mode suggests.
  StrCpy $R9 $INSTDIR
  !insertmacro MULTIUSER_INIT
  ${If} $R9 != ""
    StrCpy $INSTDIR $R9
  ${EndIf}
  ; Never over a newer version: its files and its database version are
  ; ahead of this one.
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "DisplayVersion"
  ${If} $0 == ""
    ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "DisplayVersion"
  ${EndIf}
  ${If} $0 != ""
    ${VersionCompare} "$0" "${VERSION}" $1
    ${If} $1 == 1
      MessageBox MB_OK|MB_ICONSTOP "$(QM_NEWER)" /SD IDOK
      SetErrorLevel 3
      Quit
    ${EndIf}
  ${EndIf}
FunctionEnd

Function un.onInit
  SetRegView 64
  !insertmacro MULTIUSER_UNINIT
FunctionEnd

Section "!$(QM_SEC_PROGRAM)" SecProgram
  SectionIn RO
  SetOutPath "$INSTDIR"
  !include "${FILES}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\$(QM_DESK).lnk" "$INSTDIR\bin\quenmori.exe" "" "$INSTDIR\quenmori.ico"
  ; A command prompt with the companion on its path, in the program folder.
  CreateShortcut "$SMPROGRAMS\$(QM_COMPANION).lnk" "$SYSDIR\cmd.exe" \
    '/k "set "PATH=$INSTDIR\bin;%PATH%"&& quenmori-admin help"' "$INSTDIR\quenmori.ico"
  WriteRegStr SHCTX "${SETTINGS_KEY}" "InstallDir" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "Quenmori 处方台"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\quenmori.ico"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

Section "$(QM_SEC_DESKTOP)" SecDesktop
  CreateShortcut "$DESKTOP\$(QM_DESK).lnk" "$INSTDIR\bin\quenmori.exe" "" "$INSTDIR\quenmori.ico"
SectionEnd

Section /o "$(QM_SEC_BACKUP)" SecBackup
  nsExec::ExecToLog '"$INSTDIR\bin\quenmori-admin.exe" schedule-backup on'
  Pop $0
  DetailPrint "schedule-backup on: $0"
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecProgram} "$(QM_DESC_PROGRAM)"
  !insertmacro MUI_DESCRIPTION_TEXT ${SecDesktop} "$(QM_DESC_DESKTOP)"
  !insertmacro MUI_DESCRIPTION_TEXT ${SecBackup} "$(QM_DESC_BACKUP)"
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Section "Uninstall"
  ; The evening task would start a program that is gone.
  IfFileExists "$INSTDIR\bin\quenmori-admin.exe" 0 +3
    nsExec::ExecToLog '"$INSTDIR\bin\quenmori-admin.exe" schedule-backup off'
    Pop $0
  Delete "$SMPROGRAMS\$(QM_DESK).lnk"
  Delete "$SMPROGRAMS\$(QM_COMPANION).lnk"
  Delete "$DESKTOP\$(QM_DESK).lnk"
  !include "${UNFILES}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  DeleteRegKey SHCTX "${SETTINGS_KEY}"
  MessageBox MB_OK|MB_ICONINFORMATION "$(QM_KEPT)" /SD IDOK
  DetailPrint "$(QM_KEPT)"
SectionEnd
