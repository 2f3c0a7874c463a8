; The Windows installer of Vorlix: Vorlix.exe and zrv.exe with the help page in
; Program Files, a Start-menu entry, .zrv files opened with Vorlix (with its icon), and
; an uninstaller registered with Windows. A 64-bit installer for the 64-bit programs.
; Built by `make windows-dist`:
;   makensis -DBUILD=<build-windows> -DSOURCE=<source tree> -DOUTFILE=<setup.exe> installer.nsi
; Silent: Vorlix-setup.exe /S [/D=C:\Folder], and Uninstall.exe /S.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "x64.nsh"

!define VERSION "1.0.0.1"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Vorlix"
!define ZRV_CLASS "Vorlix.zrv"

Name "Vorlix"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Vorlix"
RequestExecutionLevel admin
VIProductVersion "${VERSION}"
VIAddVersionKey "ProductName" "Vorlix"
VIAddVersionKey "FileDescription" "Vorlix installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "The Vorlix developers"

!define MUI_ICON "${SOURCE}\app\icon\vorlix.ico"
!define MUI_UNICON "${SOURCE}\app\icon\vorlix.ico"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "German"

Function .onInit
  SetRegView 64
FunctionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

Section "Vorlix"
  SetOutPath "$INSTDIR"
  File "${BUILD}\win32\Vorlix.exe"
  File "${BUILD}\cli\zrv.exe"
  File "${SOURCE}\app\help\Vorlix.html"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  SetShellVarContext all
  CreateShortcut "$SMPROGRAMS\Vorlix.lnk" "$INSTDIR\Vorlix.exe" "" "$INSTDIR\Vorlix.exe" 0

  ; .zrv files: shown with the program's icon, opened (converted to BMP) by it.
  WriteRegStr HKLM "Software\Classes\.zrv" "" "${ZRV_CLASS}"
  WriteRegStr HKLM "Software\Classes\.zrv" "Content Type" "image/x-zrv"
  WriteRegStr HKLM "Software\Classes\${ZRV_CLASS}" "" "ZRV picture"
  WriteRegStr HKLM "Software\Classes\${ZRV_CLASS}\DefaultIcon" "" "$INSTDIR\Vorlix.exe,0"
  WriteRegStr HKLM "Software\Classes\${ZRV_CLASS}\shell\open\command" "" '"$INSTDIR\Vorlix.exe" "%1"'

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Vorlix"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "The Vorlix developers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Vorlix.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1

  ; Explorer shows the new icon at once.
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  Delete "$SMPROGRAMS\Vorlix.lnk"
  Delete "$INSTDIR\Vorlix.exe"
  Delete "$INSTDIR\zrv.exe"
  Delete "$INSTDIR\Vorlix.html"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"

  ; The association only while it is still ours.
  ReadRegStr $0 HKLM "Software\Classes\.zrv" ""
  StrCmp $0 "${ZRV_CLASS}" 0 +2
    DeleteRegKey HKLM "Software\Classes\.zrv"
  DeleteRegKey HKLM "Software\Classes\${ZRV_CLASS}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd
