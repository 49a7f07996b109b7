; The Windows installer: both programs under Program Files, a Start-menu
; entry for the desktop program, and an uninstaller registered with Windows
; that removes what was installed and leaves each user's settings (the
; registry key Software\Tanager\Trimwise) and log alone. Silent with /S.
; Built by win/installer/CMakeLists.txt, which gives VERSION (the project's),
; BIN (the folder of the built programs) and OUTFILE, and WIN64 for 64-bit
; programs, which go to the 64-bit Program Files and registry.
Unicode true
!ifndef VERSION | BIN | OUTFILE
  !error "VERSION, BIN and OUTFILE are given on makensis's command line"
!endif
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Trimwise"

Name "Trimwise ${VERSION}"
OutFile "${OUTFILE}"
!ifdef WIN64
  InstallDir "$PROGRAMFILES64\Trimwise"
!else
  InstallDir "$PROGRAMFILES\Trimwise"
!endif
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!ifdef WIN64
Function .onInit
  SetRegView 64
FunctionEnd
Function un.onInit
  SetRegView 64
FunctionEnd
!endif

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Trimwise"
  SetOutPath "$INSTDIR"
  File "${BIN}\trimwise.exe"
  File "${BIN}\trimwise-cli.exe"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  SetShellVarContext all
  CreateDirectory "$SMPROGRAMS\Trimwise"
  CreateShortcut "$SMPROGRAMS\Trimwise\Trimwise.lnk" "$INSTDIR\trimwise.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Trimwise ${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Tanager"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\trimwise.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Only what the installer put there goes; a folder that holds anything else
; stays.
Section "Uninstall"
  SetShellVarContext all
  Delete "$SMPROGRAMS\Trimwise\Trimwise.lnk"
  RMDir "$SMPROGRAMS\Trimwise"
  Delete "$INSTDIR\trimwise.exe"
  Delete "$INSTDIR\trimwise-cli.exe"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
