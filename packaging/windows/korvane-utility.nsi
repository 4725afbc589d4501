; The Windows installer: korvane-utility.exe, korvane.exe and help.txt into
; Program Files\Korvane Utility, a Start menu entry, and an uninstaller registered with Windows.
; Silent with /S (the uninstaller too). Built by scripts/package-windows with Debian's makensis:
;   makensis -DVERSION=1.1.0 -DBIN=<folder with the programs> -DSRC=<source tree> -DOUTFILE=<setup.exe>
; A 64-bit installer for the 64-bit programs (and for a Wine without its 32-bit half).
Target amd64-unicode
SetCompressor /SOLID lzma
!include MUI2.nsh

!define PRODUCT "Korvane Utility"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\KorvaneUtility"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
RequestExecutionLevel admin
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "FileDescription" "${PRODUCT} setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "The Korvane Utility developers"

!define MUI_ICON "${SRC}/win/korvane-utility.ico"
!define MUI_UNICON "${SRC}/win/korvane-utility.ico"
!define MUI_FINISHPAGE_RUN "$INSTDIR\korvane-utility.exe"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
  SetRegView 64
FunctionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

Section "Install"
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File "${BIN}/korvane-utility.exe"
  File "${BIN}/korvane.exe"
  File "${BIN}/help.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\korvane-utility.exe" "" \
    "$INSTDIR\korvane-utility.exe" 0

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "The Korvane Utility developers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\korvane-utility.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$INSTDIR\korvane-utility.exe"
  Delete "$INSTDIR\korvane.exe"
  Delete "$INSTDIR\help.txt"
  ; Where the folder could be written (a copy installed by hand, or Wine), config.ini went
  ; beside the programs. A user's own %APPDATA%\Korvane\config.ini stays.
  Delete "$INSTDIR\config.ini"
  ; A program ended while it saved its settings (killed, power lost) leaves the temporary
  ; file it writes them to first, .config.ini.<process>.tmp; nothing else is named so.
  Delete "$INSTDIR\.config.ini.*.tmp"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
