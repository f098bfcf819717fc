; The Windows installer: what the zip holds, put in the user's own programs
; folder without asking for an administrator, with Start-menu shortcuts, an
; entry in Apps & features, and Sonafex Collection offered in Open with for
; the Atari floppy images. scripts/package-installer.sh builds it with
; makensis from the Windows build's install rules and checks it under Wine;
; it passes:
;   VERSION         the project's version, 1.1
;   STAGE           the folder the Windows build was installed into
;   FILES           an include defining SonafexInstallFiles and
;                   SonafexRemoveFiles, made from that folder's list
;   ESTIMATED_SIZE  the installed size in KiB, for Apps & features
;   OUTFILE         the installer to write
;   SOURCE          the repository, for the icon and the licence

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Sonafex"
!define APP_KEY "Software\Classes\Applications\sonafex-collection.exe"
!define PROGID "Sonafex.DiskImage"
!define UNINSTALLER "uninstall.exe"

Name "Sonafex ${VERSION}"
OutFile "${OUTFILE}"
; One user's install: no elevation, nothing outside the user's own profile
; and registry hive.
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\Sonafex"
; An earlier install's folder is offered again.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=1033 "ProductName" "Sonafex"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "CompanyName" "Sonafex developers"
VIAddVersionKey /LANG=1033 "FileDescription" "Sonafex ${VERSION} setup"
VIAddVersionKey /LANG=1033 "LegalCopyright" "2026 Sonafex developers, MIT licence"

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "${FILES}"

!define MUI_ICON "${SOURCE}/resources/sonafex.ico"
!define MUI_UNICON "${SOURCE}/resources/sonafex.ico"
!define MUI_ABORTWARNING

!insertmacro MUI_PAGE_LICENSE "${STAGE}/licenses/Sonafex.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\README.txt"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

; The shell reads file types once; this has it read them again.
!macro TellTheShellTheTypesChanged
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
!macroend

Section "Sonafex"
  ; An earlier install is taken away first by its own uninstaller, so files
  ; that version had and this one has not go too, wherever it was put. _?=
  ; runs it where it lies and waits for it; it then leaves itself behind.
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} ${FileExists} "$0\${UNINSTALLER}"
    DetailPrint "Removing the earlier install in $0"
    ExecWait '"$0\${UNINSTALLER}" /S _?=$0'
    Delete "$0\${UNINSTALLER}"
    RMDir "$0"
  ${EndIf}

  !insertmacro SonafexInstallFiles
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  ; Both programs read d20sem.hru from the folder they start in: the
  ; shortcuts start them in the install folder, beside it. SetOutPath above
  ; sets that folder as their "Start in".
  CreateDirectory "$SMPROGRAMS\Sonafex"
  CreateShortCut "$SMPROGRAMS\Sonafex\Sonafex.lnk" "$INSTDIR\sonafex.exe"
  CreateShortCut "$SMPROGRAMS\Sonafex\Sonafex Collection.lnk" "$INSTDIR\sonafex-collection.exe"

  ; Open with: Sonafex Collection for the floppy images, as one choice among
  ; the others; no default is taken. .lib is left alone entirely, for it
  ; names a C or C++ linker's libraries too, and semantic files (.sem) are
  ; not offered: the collection window would read one as a library of
  ; garbage, and sonafex.exe takes no file on its command line.
  WriteRegStr HKCU "${APP_KEY}" "FriendlyAppName" "Sonafex Collection"
  WriteRegStr HKCU "${APP_KEY}\SupportedTypes" ".st" ""
  WriteRegStr HKCU "${APP_KEY}\SupportedTypes" ".msa" ""
  WriteRegStr HKCU "${APP_KEY}\shell\open\command" "" '"$INSTDIR\sonafex-collection.exe" "%1"'
  WriteRegStr HKCU "Software\Classes\${PROGID}" "" "Atari floppy disk image"
  WriteRegStr HKCU "Software\Classes\${PROGID}\DefaultIcon" "" "$INSTDIR\sonafex-collection.exe,0"
  WriteRegStr HKCU "Software\Classes\${PROGID}\shell\open\command" "" '"$INSTDIR\sonafex-collection.exe" "%1"'
  WriteRegNone HKCU "Software\Classes\.st\OpenWithProgids" "${PROGID}"
  WriteRegNone HKCU "Software\Classes\.msa\OpenWithProgids" "${PROGID}"
  !insertmacro TellTheShellTheTypesChanged

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Sonafex"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Sonafex developers"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\sonafex.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" ${ESTIMATED_SIZE}
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Takes away what the installer made, by name, and nothing else: a library
; the user saved in the install folder, or a backup the collection window
; made there, stays, and so does the folder then.
Section "Uninstall"
  !insertmacro SonafexRemoveFiles
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"

  Delete "$SMPROGRAMS\Sonafex\Sonafex.lnk"
  Delete "$SMPROGRAMS\Sonafex\Sonafex Collection.lnk"
  RMDir "$SMPROGRAMS\Sonafex"

  ; Only our value in each extension's list; the extension's key goes only
  ; when nothing else is left in it.
  DeleteRegValue HKCU "Software\Classes\.st\OpenWithProgids" "${PROGID}"
  DeleteRegKey /ifempty HKCU "Software\Classes\.st\OpenWithProgids"
  DeleteRegKey /ifempty HKCU "Software\Classes\.st"
  DeleteRegValue HKCU "Software\Classes\.msa\OpenWithProgids" "${PROGID}"
  DeleteRegKey /ifempty HKCU "Software\Classes\.msa\OpenWithProgids"
  DeleteRegKey /ifempty HKCU "Software\Classes\.msa"
  DeleteRegKey HKCU "Software\Classes\${PROGID}"
  DeleteRegKey HKCU "${APP_KEY}"
  !insertmacro TellTheShellTheTypesChanged

  DeleteRegKey HKCU "${UNINSTALL_KEY}"

  ${If} ${FileExists} "$INSTDIR\*.*"
    DetailPrint "Files not installed by Sonafex were left in $INSTDIR, and the folder with them."
    MessageBox MB_OK|MB_ICONINFORMATION \
      "Sonafex is removed. Files not installed by Sonafex, such as libraries you saved there, were left in $INSTDIR, and the folder with them." \
      /SD IDOK
  ${EndIf}
SectionEnd
