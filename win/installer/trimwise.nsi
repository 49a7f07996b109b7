; The Windows installer. Trimwise goes either to the user who installs it
; (the user's own programs folder, %LOCALAPPDATA%\Programs\Trimwise, with no
; administrator rights needed: the only choice of a user without them) or to
; every user of the machine (Program Files, with administrator rights: the
; default for an administrator); both can be there side by side. Each puts
; both programs in place with:
;   - Start-menu entries for the desktop program and for its log file;
;   - "Optimize with Trimwise" on GIF files, on selections of them and on
;     folders in Explorer, and Trimwise under "Send to" (the installing
;     user's: Windows has no Send to folder for all users);
;   - the program folder on PATH (the user's, or the machine's), unless
;     unchosen; a desktop shortcut when chosen;
;   - an uninstaller in Windows' list of programs (the user's or the
;     machine's), which removes exactly what the install added.
; Installing again, or a later version, replaces the programs; nothing
; touches a user's settings, totals, log or record of optimised files (the
; registry key Software\Tanager\Trimwise and %APPDATA%\Tanager). A running
; program of the folder is asked to close first (silent runs close it).
;
; Silent with /S. Command-line choices: /CurrentUser or /AllUsers; /NoPath;
; /DesktopShortcut.
;
; Built by win/installer/CMakeLists.txt, which gives VERSION, FILE_VERSION
; (four numbers), PRODUCT, COMPANY, MAIN_WINDOW_CLASS (the desktop program's
; main window), BIN (the folder of the built programs) and OUTFILE, and
; WIN64 for 64-bit programs: a 64-bit installer, which puts them in the
; 64-bit Program Files and registry.
!ifdef WIN64
  Target amd64-unicode
!else
  Unicode true
!endif
!ifndef VERSION | FILE_VERSION | PRODUCT | COMPANY | MAIN_WINDOW_CLASS | BIN | OUTFILE
  !error "VERSION, FILE_VERSION, PRODUCT, COMPANY, MAIN_WINDOW_CLASS, BIN and OUTFILE are given on makensis's command line"
!endif

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Trimwise"
; Explorer's entries: a verb of every .gif file whatever program opens it,
; and one of folders. Explorer starts a command verb once for each item
; chosen; the program hands the later ones to the first ("Player": the
; entry stays for any number of items).
!define FILE_ASSOCIATIONS "Software\Classes\SystemFileAssociations"
!define FILE_VERB "${FILE_ASSOCIATIONS}\.gif\shell\Trimwise"
!define FOLDER_VERB "Software\Classes\Directory\shell\Trimwise"
!define VERB_TEXT "Optimize with Trimwise"
!define MENU_FOLDER "$SMPROGRAMS\Trimwise"
!define PROGRAM_LINK "Trimwise.lnk"
!define LOG_LINK "Trimwise Log File.lnk"
; The program's log: the user's own for an install of the user's; for every
; user's entry, a link that keeps %APPDATA% to be filled in for whoever opens
; it.
!define LOG_FILE "Tanager\TWIZLog.TXT"
; Explorer's notice that the entries of file types changed
; (SHCNE_ASSOCCHANGED).
!define ANNOUNCE_ASSOCIATIONS "shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)"

!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_INSTALLMODE_INSTDIR "Trimwise"
; An earlier install's folder and mode are kept.
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallLocation"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_VALUENAME "InstallLocation"
!ifdef WIN64
  !define MULTIUSER_USE_PROGRAMFILES64
!endif
!include MultiUser.nsh
!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include Sections.nsh

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
SetCompressor /SOLID lzma

VIProductVersion "${FILE_VERSION}"
VIFileVersion "${FILE_VERSION}"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "CompanyName" "${COMPANY}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (C) ${COMPANY}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"

!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Where the folder goes on PATH: the user's for an install of the user's,
; the machine's for one of every user.
!macro PATH_SCOPE un
  Function ${un}PathScope
    ${If} $MultiUser.InstallMode == "AllUsers"
      Push "machine"
    ${Else}
      Push "user"
    ${EndIf}
  FunctionEnd
!macroend
!insertmacro PATH_SCOPE ""
!insertmacro PATH_SCOPE "un."

; trimwise-path: adds the folder to PATH or takes it out, whatever PATH's
; length (NSIS's own strings end at 1024 characters). Pops the action; the
; exit status on the stack (0: changed).
!macro RUN_PATH_HELPER un
  Function ${un}RunPathHelper
    Exch $R0
    Push $R1
    InitPluginsDir
    File "/oname=$PLUGINSDIR\trimwise-path.exe" "${BIN}\trimwise-path.exe"
    Call ${un}PathScope
    Pop $R1
    ExecWait '"$PLUGINSDIR\trimwise-path.exe" $R0 $R1 "$INSTDIR"' $R0
    Delete "$PLUGINSDIR\trimwise-path.exe"
    Pop $R1
    Exch $R0
  FunctionEnd
!macroend
!insertmacro RUN_PATH_HELPER ""
!insertmacro RUN_PATH_HELPER "un."

; The desktop program running from this folder cannot be replaced or
; removed: each such program is asked to close (it finishes the file in
; progress, keeps its totals and ends) once the user agrees; a silent run
; closes it. Ends the installation when the user declines or the program
; does not end within a minute.
!macro CLOSE_RUNNING_PROGRAM un
  Function ${un}CloseRunningProgram
    Push $0
    Push $1
    Push $2
    Push $3
    StrCpy $0 0
    ${Do}
      FindWindow $0 "${MAIN_WINDOW_CLASS}" "" 0 $0
      ${If} $0 == 0
        ${Break}
      ${EndIf}
      System::Call 'user32::GetWindowThreadProcessId(p r0, *i .r1)'
      ; SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION
      System::Call 'kernel32::OpenProcess(i 0x00101000, i 0, i r1) p .r1'
      ${If} $1 == 0
        ${Continue}
      ${EndIf}
      System::Call 'kernel32::QueryFullProcessImageNameW(p r1, i 0, w .r2, *i ${NSIS_MAX_STRLEN})'
      ${If} $2 != "$INSTDIR\trimwise.exe"
        System::Call 'kernel32::CloseHandle(p r1)'
        ${Continue}
      ${EndIf}
      MessageBox MB_OKCANCEL|MB_ICONINFORMATION \
        "$(^Name) is running. Choose OK to close it (it finishes the file in progress first), or Cancel to stop." \
        /SD IDOK IDOK close
      System::Call 'kernel32::CloseHandle(p r1)'
      Abort "$(^Name) is running."
    close:
      DetailPrint "Closing $(^Name)..."
      System::Call 'user32::PostMessageW(p r0, i ${WM_CLOSE}, p 0, p 0)'
      System::Call 'kernel32::WaitForSingleObject(p r1, i 60000) i .r3'
      System::Call 'kernel32::CloseHandle(p r1)'
      ${If} $3 != 0
        Abort "$(^Name) did not close."
      ${EndIf}
      ; Its window is gone: the search starts again.
      StrCpy $0 0
    ${Loop}
    Pop $3
    Pop $2
    Pop $1
    Pop $0
  FunctionEnd
!macroend
!insertmacro CLOSE_RUNNING_PROGRAM ""
!insertmacro CLOSE_RUNNING_PROGRAM "un."

; An Explorer entry that starts the program with the item; SHCTX is the
; user's branch or the machine's, as the install is.
!macro WRITE_VERB key
  WriteRegStr SHCTX "${key}" "" "${VERB_TEXT}"
  WriteRegStr SHCTX "${key}" "Icon" "$INSTDIR\trimwise.exe"
  WriteRegStr SHCTX "${key}" "MultiSelectModel" "Player"
  WriteRegStr SHCTX "${key}\command" "" '"$INSTDIR\trimwise.exe" "%1"'
!macroend

Section "Trimwise" SecProgram
  SectionIn RO
  Call CloseRunningProgram
  SetOutPath "$INSTDIR"
  File "${BIN}\trimwise.exe"
  File "${BIN}\trimwise-cli.exe"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateDirectory "${MENU_FOLDER}"
  CreateShortcut "${MENU_FOLDER}\${PROGRAM_LINK}" "$INSTDIR\trimwise.exe"
  ${If} $MultiUser.InstallMode == "AllUsers"
    CreateShortcut "${MENU_FOLDER}\${LOG_LINK}" "%APPDATA%\${LOG_FILE}"
  ${Else}
    CreateShortcut "${MENU_FOLDER}\${LOG_LINK}" "$APPDATA\${LOG_FILE}"
  ${EndIf}
  CreateShortcut "$SENDTO\${PROGRAM_LINK}" "$INSTDIR\trimwise.exe"

  !insertmacro WRITE_VERB "${FILE_VERB}"
  !insertmacro WRITE_VERB "${FOLDER_VERB}"
  System::Call '${ANNOUNCE_ASSOCIATIONS}'

  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT} ${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\trimwise.exe"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; The uninstaller takes out only an entry that this install put there (one
; that was there already stays).
Section "Add Trimwise to PATH (trimwise-cli in a new console)" SecPath
  Push "add"
  Call RunPathHelper
  Pop $0
  ${If} $0 == 0
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "PathEntry" "$INSTDIR"
  ${EndIf}
SectionEnd

Section /o "Desktop shortcut" SecDesktop
  CreateShortcut "$DESKTOP\${PROGRAM_LINK}" "$INSTDIR\trimwise.exe"
SectionEnd

Function .onInit
  !insertmacro MULTIUSER_INIT
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/NoPath" $R1
  ${IfNot} ${Errors}
    !insertmacro UnselectSection ${SecPath}
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/DesktopShortcut" $R1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecDesktop}
  ${EndIf}
FunctionEnd

; The uninstaller removes the install it belongs to: the user's when the
; user's list of programs names its folder, else the machine's. (MultiUser
; fills in the folder from the registry; this uninstaller's own is kept.)
Function un.onInit
  StrCpy $R9 $INSTDIR
  !insertmacro MULTIUSER_UNINIT
  ReadRegStr $R0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $R0 == $R9
    Call un.MultiUser.InstallMode.CurrentUser
  ${Else}
    Call un.MultiUser.InstallMode.AllUsers
  ${EndIf}
  StrCpy $INSTDIR $R9
FunctionEnd

; Only what the install put there goes; a folder or key that holds anything
; else stays. The entry in Windows' list of programs goes last.
Section "Uninstall"
  Call un.CloseRunningProgram
  ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "PathEntry"
  ${If} $0 != ""
    Push "remove"
    Call un.RunPathHelper
    Pop $0
  ${EndIf}

  DeleteRegKey SHCTX "${FILE_VERB}"
  DeleteRegKey /ifempty SHCTX "${FILE_ASSOCIATIONS}\.gif\shell"
  DeleteRegKey /ifempty SHCTX "${FILE_ASSOCIATIONS}\.gif"
  DeleteRegKey /ifempty SHCTX "${FILE_ASSOCIATIONS}"
  DeleteRegKey SHCTX "${FOLDER_VERB}"
  DeleteRegKey /ifempty SHCTX "Software\Classes\Directory\shell"
  DeleteRegKey /ifempty SHCTX "Software\Classes\Directory"
  System::Call '${ANNOUNCE_ASSOCIATIONS}'

  Delete "$DESKTOP\${PROGRAM_LINK}"
  ; Send to has one entry for both installs: the other one, when there is
  ; one, keeps it.
  Delete "$SENDTO\${PROGRAM_LINK}"
  ${If} $MultiUser.InstallMode == "AllUsers"
    ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${Else}
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${EndIf}
  ${If} $0 != ""
    CreateShortcut "$SENDTO\${PROGRAM_LINK}" "$0\trimwise.exe"
  ${EndIf}
  Delete "${MENU_FOLDER}\${PROGRAM_LINK}"
  Delete "${MENU_FOLDER}\${LOG_LINK}"
  RMDir "${MENU_FOLDER}"
  Delete "$INSTDIR\trimwise.exe"
  Delete "$INSTDIR\trimwise-cli.exe"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd
