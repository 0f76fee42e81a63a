; The Windows installer of md5twin, built by scripts/package-windows.sh with
;
;   makensis -DVERSION=1.0.0 -DSTAGE=folder -DICON=md5twin.ico -DOUTFILE=setup.exe md5twin.nsi
;
; STAGE holds what is installed: md5twin.exe, md5twin-gui.exe, md5twin-files.exe, LICENSE.txt and
; README.txt.
;
; Run as administrator it installs for all users (Program Files, HKLM, the system's PATH), and the
; wizard offers "just for me" instead; run as an ordinary user, for that user alone
; ($LOCALAPPDATA\Programs, HKCU, the user's PATH). /AllUsers and /CurrentUser choose instead,
; /NoPath leaves PATH alone, /NoExplorer adds no Explorer entries, /S asks nothing.
;
; Nothing is touched while a program of the installation runs (Windows keeps
; a running program's file from being replaced or deleted): the wizard asks to close it, a silent
; run stops with exit code 2. The uninstaller takes its Uninstall key away only once its files
; are gone. An installation of the other kind (per user beside all users) is reported: the
; wizard offers to remove it first, a silent run goes on and ends with exit code 3. Every run
; writes what it found and did to %TEMP%\md5twin-setup.log (UTF-16 with a byte-order mark, so
; that Notepad shows every name).
;
; The uninstaller takes away exactly what the installer added: the files it wrote, the Start-menu
; entry, the Uninstall key and, when the installer put it there, the one PATH entry of the
; installation folder. The PATH is edited entry by entry, so that every other entry, and the
; separators around it, stay as they were.

Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma
RequestExecutionLevel highest

!ifndef VERSION
  !error "define VERSION, STAGE, ICON and OUTFILE (see the top of this file)"
!endif

!define PRODUCT md5twin
!define PUBLISHER "the md5twin developers"
!define CLASSES "Software\Classes"
!define PROGID "md5twin.md5list"
!define UNINSTALL_PARENT "Software\Microsoft\Windows\CurrentVersion\Uninstall"
!define UNINSTALL_KEY "${UNINSTALL_PARENT}\md5twin"
!define SYSTEM_ENVIRONMENT "SYSTEM\CurrentControlSet\Control\Session Manager\Environment"
!define USER_ENVIRONMENT "Environment"

Name "md5twin ${VERSION}"
OutFile "${OUTFILE}"
BrandingText "md5twin ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 ProductName "md5twin"
VIAddVersionKey /LANG=1033 ProductVersion "${VERSION}"
VIAddVersionKey /LANG=1033 FileVersion "${VERSION}"
VIAddVersionKey /LANG=1033 FileDescription "md5twin ${VERSION} setup"
VIAddVersionKey /LANG=1033 CompanyName "${PUBLISHER}"
VIAddVersionKey /LANG=1033 LegalCopyright "Copyright (c) 2026 the md5twin developers. MIT licence."

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include WinMessages.nsh
!include Sections.nsh
!include nsDialogs.nsh

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_ABORTWARNING_TEXT "Quit md5twin Setup? Nothing has been changed yet."
!define MUI_UNABORTWARNING
; Short names, so that none is cut behind a scrollbar; what each does below them.
!define MUI_COMPONENTSPAGE_SMALLDESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\md5twin-gui.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Open md5twin"

!insertmacro MUI_PAGE_LICENSE "${STAGE}/LICENSE.txt"
Page custom KindPage KindPageLeave
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
; A stop (md5twin running, the user chose Cancel) comes before anything is changed.
!define MUI_INSTFILESPAGE_ABORTHEADER_TEXT "Installation stopped"
!define MUI_INSTFILESPAGE_ABORTHEADER_SUBTEXT "Nothing was changed; below is why."
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!undef MUI_INSTFILESPAGE_ABORTHEADER_TEXT MUI_INSTFILESPAGE_ABORTHEADER_SUBTEXT
!define MUI_INSTFILESPAGE_ABORTHEADER_TEXT "Uninstallation stopped"
!define MUI_INSTFILESPAGE_ABORTHEADER_SUBTEXT "md5twin is still installed; below is why."
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Var AllUsers        ; 1: all users (HKLM, system PATH), 0: this user alone
Var PathValue       ; the PATH being edited
Var PathState       ; "ok", "absent" (no Path value at all) or "unusable" (too long to edit)
Var PathEntry       ; the entry to add or take away
Var PathResult      ; PathValue without PathEntry
Var PathDropped     ; how many pieces equal to PathEntry were left out of PathResult
Var Piece
Var Rest
Var Index
Var Char
Var Kept
Var PreviousDir
Var Parent
Var OtherDir        ; the installation of the other kind, if there is one
Var OtherKind       ; "all users" or "you alone"
Var RemoveOther     ; 1: the wizard's user chose to remove it first
Var CheckDir        ; the folder FindRunning looks at
Var Running         ; what FindRunning found running there, or ""
Var MadeKeys        ; the keys under Software\Classes that the Explorer entries made (bits)
Var Log             ; handle of %TEMP%\md5twin-setup.log
Var Kind            ; "all users" or "you alone": this installation
Var Shortcut        ; the Start-menu entry's name, told apart by kind as the Apps entries are
Var AskKind         ; 1: the wizard asks for which kind (an administrator who gave neither option)
Var AllDir          ; the default folders of either kind
Var UserDir
Var DirGiven        ; 1: /D= chose the folder
Var NoPathGiven     ; 1: /NoPath
Var NoExplorerGiven ; 1: /NoExplorer
Var KindAll         ; the kind page's radio buttons
Var KindMe
Var Hold            ; 1: FindRunning keeps the programs it found free open, until ReleaseHeld
Var HeldGui
Var HeldCli
Var HeldFiles

; NSIS keeps strings in buffers of NSIS_MAX_STRLEN characters (1024 in Debian's build). A PATH
; that does not fit is never rewritten: it is left as it is and the user is told.
!define PATH_LIMIT ${NSIS_MAX_STRLEN}

; Deletes KEY under Software\Classes when the installer made it (BIT of MadeKeys) and nothing is
; left in it.
!macro PRUNE_CLASS_KEY BIT KEY
  IntOp $R9 $MadeKeys & ${BIT}
  ${If} $R9 <> 0
    ClearErrors
    EnumRegKey $R8 SHCTX "${CLASSES}${KEY}" 0
    ${IfNot} ${Errors}
    ${AndIf} $R8 == ""
      ClearErrors
      EnumRegValue $R8 SHCTX "${CLASSES}${KEY}" 0
      ${If} ${Errors}
      ${OrIf} $R8 == ""
        ClearErrors
        ReadRegStr $R8 SHCTX "${CLASSES}${KEY}" ""
        ${If} ${Errors}
          DeleteRegKey SHCTX "${CLASSES}${KEY}"
        ${EndIf}
      ${EndIf}
    ${EndIf}
  ${EndIf}
!macroend

!macro PATH_FUNCTIONS UN
; A line for the details window and for %TEMP%\md5twin-setup.log.
Function ${UN}Note
  Exch $R9
  DetailPrint $R9
  ${If} $Log != ""
    FileWriteUTF16LE $Log "$R9$\r$\n"
  ${EndIf}
  Pop $R9
FunctionEnd

; Opens the log %TEMP%\NAME (on the stack), made afresh.
Function ${UN}OpenLog
  Exch $R9
  ClearErrors
  FileOpen $Log "$TEMP\$R9" w
  ${If} ${Errors}
    StrCpy $Log ""
  ${Else}
    FileWriteUTF16LE /BOM $Log ""
  ${EndIf}
  Pop $R9
FunctionEnd

; Closes the programs' files that FindRunning kept open.
Function ${UN}ReleaseHeld
  ${If} $HeldGui != ""
    FileClose $HeldGui
    StrCpy $HeldGui ""
  ${EndIf}
  ${If} $HeldCli != ""
    FileClose $HeldCli
    StrCpy $HeldCli ""
  ${EndIf}
  ${If} $HeldFiles != ""
    FileClose $HeldFiles
    StrCpy $HeldFiles ""
  ${EndIf}
FunctionEnd

; Running = the first of md5twin-gui.exe, md5twin.exe and md5twin-files.exe in CheckDir that a running program holds
; (Windows lets nobody open a running program's file for writing, nor start a program whose file
; someone has open for writing), else "". With Hold set, the files found free stay open until
; ReleaseHeld, so that no program starts from them between this look and their replacement.
Function ${UN}FindRunning
  Call ${UN}ReleaseHeld
  StrCpy $Running ""
  ${ForEach} $R9 0 2 + 1
    ${If} $R9 == 0
      StrCpy $R8 "md5twin-gui.exe"
    ${ElseIf} $R9 == 1
      StrCpy $R8 "md5twin.exe"
    ${Else}
      StrCpy $R8 "md5twin-files.exe"
    ${EndIf}
    ${If} ${FileExists} "$CheckDir\$R8"
      ClearErrors
      FileOpen $R7 "$CheckDir\$R8" a
      ${If} ${Errors}
        StrCpy $Running $R8
        ${Break}
      ${EndIf}
      ${If} $Hold != 1
        FileClose $R7
      ${ElseIf} $R9 == 0
        StrCpy $HeldGui $R7
      ${ElseIf} $R9 == 1
        StrCpy $HeldCli $R7
      ${Else}
        StrCpy $HeldFiles $R7
      ${EndIf}
    ${EndIf}
  ${Next}
  ${If} $Running != ""
    Call ${UN}ReleaseHeld
  ${EndIf}
FunctionEnd

; Returns once nothing of md5twin runs from CheckDir. Until then the wizard asks to close it; a
; silent run, or a user who cancels, stops here with exit code 2, before anything is changed.
Function ${UN}WaitUntilClosed
  ${Do}
    Call ${UN}FindRunning
    ${If} $Running == ""
      Return
    ${EndIf}
    ${If} ${Cmd} `MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "md5twin is running from $CheckDir ($Running). Close every md5twin window, then choose Retry." /SD IDCANCEL IDCANCEL`
      Push "Stopped, nothing changed: $CheckDir\$Running is running. Close it and try again."
      Call ${UN}Note
      SetErrorLevel 2
      Abort
    ${EndIf}
  ${Loop}
FunctionEnd

; Takes away the Explorer entries of this installation, and the keys they made that are left
; empty; entries and keys of other programs stay.
Function ${UN}RemoveExplorerEntries
  ReadRegDWORD $MadeKeys SHCTX "${UNINSTALL_KEY}" "MadeClassKeys"
  DeleteRegKey SHCTX "${CLASSES}\${PROGID}"
  DeleteRegValue SHCTX "${CLASSES}\.md5\OpenWithProgids" "${PROGID}"
  ReadRegStr $R7 SHCTX "${CLASSES}\.md5" ""
  ${If} $R7 == "${PROGID}"
    DeleteRegValue SHCTX "${CLASSES}\.md5" ""
  ${EndIf}
  DeleteRegKey SHCTX "${CLASSES}\SystemFileAssociations\.md5\shell\md5twin.check"
  DeleteRegKey SHCTX "${CLASSES}\*\shell\md5twin.digests"
  DeleteRegKey SHCTX "${CLASSES}\Directory\shell\md5twin.digests"
  DeleteRegKey SHCTX "${CLASSES}\Directory\Background\shell\md5twin.digests"
  DeleteRegKey SHCTX "${CLASSES}\Drive\shell\md5twin.digests"
  ; Deepest first, so that a parent is empty once its children are gone.
  !insertmacro PRUNE_CLASS_KEY 0x001 "\.md5\OpenWithProgids"
  !insertmacro PRUNE_CLASS_KEY 0x002 "\.md5"
  !insertmacro PRUNE_CLASS_KEY 0x004 "\SystemFileAssociations\.md5\shell"
  !insertmacro PRUNE_CLASS_KEY 0x008 "\SystemFileAssociations\.md5"
  !insertmacro PRUNE_CLASS_KEY 0x010 "\SystemFileAssociations"
  !insertmacro PRUNE_CLASS_KEY 0x020 "\*\shell"
  !insertmacro PRUNE_CLASS_KEY 0x040 "\*"
  !insertmacro PRUNE_CLASS_KEY 0x080 "\Directory\shell"
  !insertmacro PRUNE_CLASS_KEY 0x400 "\Directory\Background\shell"
  !insertmacro PRUNE_CLASS_KEY 0x800 "\Directory\Background"
  !insertmacro PRUNE_CLASS_KEY 0x100 "\Directory"
  !insertmacro PRUNE_CLASS_KEY 0x1000 "\Drive\shell"
  !insertmacro PRUNE_CLASS_KEY 0x2000 "\Drive"
  ; Software\Classes itself, which a fresh profile's HKCU lacks.
  !insertmacro PRUNE_CLASS_KEY 0x200 ""
  DeleteRegValue SHCTX "${UNINSTALL_KEY}" "MadeClassKeys"
  ; Explorer reads the associations again.
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
FunctionEnd

; Reads the PATH of this kind of installation into PathValue and sets PathState.
Function ${UN}ReadPath
  ClearErrors
  ${If} $AllUsers == 1
    ReadRegStr $PathValue HKLM "${SYSTEM_ENVIRONMENT}" "Path"
  ${Else}
    ReadRegStr $PathValue HKCU "${USER_ENVIRONMENT}" "Path"
  ${EndIf}
  ${IfNot} ${Errors}
    StrLen $Index $PathValue
    IntOp $Index $Index + 1
    ${If} $Index < ${PATH_LIMIT}
      StrCpy $PathState "ok"
    ${Else}
      StrCpy $PathState "unusable"
    ${EndIf}
    Return
  ${EndIf}
  ; Not read: either there is no Path value, or it does not fit (or is not a string).
  StrCpy $PathValue ""
  StrCpy $PathState "absent"
  StrCpy $Index 0
  ${Do}
    ClearErrors
    ${If} $AllUsers == 1
      EnumRegValue $Piece HKLM "${SYSTEM_ENVIRONMENT}" $Index
    ${Else}
      EnumRegValue $Piece HKCU "${USER_ENVIRONMENT}" $Index
    ${EndIf}
    ${If} ${Errors}
    ${OrIf} $Piece == ""
      ${Break}
    ${EndIf}
    ${If} $Piece == "Path"
      StrCpy $PathState "unusable"
      ${Break}
    ${EndIf}
    IntOp $Index $Index + 1
  ${Loop}
FunctionEnd

; Writes PathValue back (deleting the user's Path value when it is left empty) and tells running
; programs that the environment changed.
Function ${UN}WritePath
  ${If} $AllUsers == 1
    WriteRegExpandStr HKLM "${SYSTEM_ENVIRONMENT}" "Path" $PathValue
  ${ElseIf} $PathValue == ""
    DeleteRegValue HKCU "${USER_ENVIRONMENT}" "Path"
  ${Else}
    WriteRegExpandStr HKCU "${USER_ENVIRONMENT}" "Path" $PathValue
  ${EndIf}
  SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
FunctionEnd

; PathResult = PathValue without the pieces that name PathEntry (with or without a final
; backslash, in any case), each taken away with one separator; PathDropped counts them. Every
; other piece stays as it is, empty ones included.
Function ${UN}PathWithout
  StrCpy $PathResult ""
  StrCpy $PathDropped 0
  StrCpy $Kept 0
  StrCpy $Rest $PathValue
  ${Do}
    StrCpy $Index 0
    ${Do}
      StrCpy $Char $Rest 1 $Index
      ${If} $Char == ""
      ${OrIf} $Char == ";"
        ${Break}
      ${EndIf}
      IntOp $Index $Index + 1
    ${Loop}
    StrCpy $Piece $Rest $Index
    ${If} $Piece == $PathEntry
    ${OrIf} $Piece == "$PathEntry\"
      IntOp $PathDropped $PathDropped + 1
    ${Else}
      ${If} $Kept > 0
        StrCpy $PathResult "$PathResult;"
      ${EndIf}
      StrCpy $PathResult "$PathResult$Piece"
      IntOp $Kept $Kept + 1
    ${EndIf}
    ${If} $Char == ""
      ${Break}
    ${EndIf}
    IntOp $Index $Index + 1
    StrCpy $Rest $Rest "" $Index
  ${Loop}
FunctionEnd

; Takes PathEntry out of the PATH, if it is there.
Function ${UN}RemoveFromPath
  Call ${UN}ReadPath
  ${If} $PathState == "absent"
    Return
  ${EndIf}
  ${If} $PathState == "unusable"
    DetailPrint "PATH is too long to edit here; remove $PathEntry from it yourself."
    MessageBox MB_OK|MB_ICONEXCLAMATION "Your PATH is too long for this program to edit safely, so it was left as it is. Remove $\"$PathEntry$\" from it yourself." /SD IDOK
    Return
  ${EndIf}
  Call ${UN}PathWithout
  ${If} $PathDropped > 0
    StrCpy $PathValue $PathResult
    Call ${UN}WritePath
    DetailPrint "Removed from PATH: $PathEntry"
  ${EndIf}
FunctionEnd
!macroend
!insertmacro PATH_FUNCTIONS ""
!insertmacro PATH_FUNCTIONS "un."

; Uninstalls the installation in CheckDir by its own uninstaller, silently; R0 is its
; MadeParentFolder. Run in place (_?=), the uninstaller cannot delete itself, nor the folders
; holding it: that is done here. A failure stops the installation (exit code 2).
Function RemoveInstallation
  Push "Removing the installation in $CheckDir"
  Call Note
  ClearErrors
  ExecWait '"$CheckDir\uninstall.exe" /S _?=$CheckDir' $R1
  ${If} ${Errors}
  ${OrIf} $R1 != 0
    Push "Stopped: the uninstaller of $CheckDir failed ($R1); nothing else was changed."
    Call Note
    SetErrorLevel 2
    Abort
  ${EndIf}
  Delete "$CheckDir\uninstall.exe"
  RMDir "$CheckDir"
  ${If} $R0 == 1
    ${GetParent} "$CheckDir" $Parent
    RMDir "$Parent"
  ${EndIf}
FunctionEnd

Section "md5twin" SecMain
  SectionIn RO
  Push "md5twin-setup.log"
  Call OpenLog
  Push "Installing md5twin ${VERSION} for $Kind in $INSTDIR"
  Call Note
  ; Nothing is changed while a program to be replaced runs: the one here, the one of an older
  ; installation in another folder, and the other kind's if it is to go.
  ; The programs here are kept open from this look until they are replaced: one started meanwhile
  ; would make them impossible to replace.
  StrCpy $Hold 1
  StrCpy $CheckDir $INSTDIR
  Call WaitUntilClosed
  StrCpy $Hold 0
  ${If} $PreviousDir != ""
  ${AndIf} $PreviousDir != $INSTDIR
    StrCpy $CheckDir $PreviousDir
    Call WaitUntilClosed
  ${EndIf}
  ${If} $RemoveOther == 1
    StrCpy $CheckDir $OtherDir
    Call WaitUntilClosed
  ${EndIf}

  ; The installation for the other kind of user, when the wizard's user chose to remove it (its
  ; uninstaller must be able to delete its programs, should they be the ones here).
  ${If} $RemoveOther == 1
  ${AndIf} $OtherDir == $INSTDIR
    Call ReleaseHeld
  ${EndIf}
  ${If} $RemoveOther == 1
  ${AndIf} ${FileExists} "$OtherDir\uninstall.exe"
    ${If} $AllUsers == 1
      ReadRegDWORD $R0 HKCU "${UNINSTALL_KEY}" "MadeParentFolder"
    ${Else}
      ReadRegDWORD $R0 HKLM "${UNINSTALL_KEY}" "MadeParentFolder"
    ${EndIf}
    StrCpy $CheckDir $OtherDir
    Call RemoveInstallation
    StrCpy $OtherDir ""
  ${EndIf}
  ; An older installation in another folder goes first, by its own uninstaller.
  ${If} $PreviousDir != ""
  ${AndIf} $PreviousDir != $INSTDIR
  ${AndIf} ${FileExists} "$PreviousDir\uninstall.exe"
    ReadRegDWORD $R0 SHCTX "${UNINSTALL_KEY}" "MadeParentFolder"
    StrCpy $CheckDir $PreviousDir
    Call RemoveInstallation
  ${EndIf}

  ; What did not exist before is recorded, for the uninstaller to take away when it is left empty:
  ; the folder holding the installation folder (%LOCALAPPDATA%\Programs of a fresh profile),
  ; and the Uninstall key of a user who has never installed anything else.
  ${GetParent} "$INSTDIR" $Parent
  ${IfNot} ${FileExists} "$Parent\*.*"
    StrCpy $R0 1
  ${Else}
    StrCpy $R0 0
  ${EndIf}
  ClearErrors
  EnumRegKey $R1 SHCTX "${UNINSTALL_PARENT}" 0
  ${If} ${Errors}
    StrCpy $R1 1
  ${Else}
    StrCpy $R1 0
  ${EndIf}

  SetOutPath "$INSTDIR"
  Call ReleaseHeld
  File "${STAGE}/md5twin.exe"
  File "${STAGE}/md5twin-gui.exe"
  File "${STAGE}/md5twin-files.exe"
  File "${STAGE}/LICENSE.txt"
  File "${STAGE}/README.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ; Versions before 1.0 named it "md5twin" whatever the kind.
  Delete "$SMPROGRAMS\md5twin.lnk"
  CreateShortcut "$SMPROGRAMS\$Shortcut.lnk" "$INSTDIR\md5twin-gui.exe" "" "$INSTDIR\md5twin-gui.exe" 0 \
    SW_SHOWNORMAL "" "MD5 digests by two independent engines"

  ; Told apart by name from the other kind's entry, should both be there.
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "$Shortcut"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\md5twin-gui.exe"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  ; An update leaves the records of the first installation as they are.
  ${If} $R0 == 1
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "MadeParentFolder" 1
  ${EndIf}
  ${If} $R1 == 1
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "MadeUninstallKey" 1
  ${EndIf}
SectionEnd

Section "md5twin.exe on PATH" SecPath
  StrCpy $PathEntry $INSTDIR
  Call ReadPath
  ${If} $PathState == "unusable"
    DetailPrint "PATH is too long to edit here; add $INSTDIR to it yourself."
    MessageBox MB_OK|MB_ICONEXCLAMATION "Your PATH is too long for this installer to edit safely, so it was left as it is. Add $\"$INSTDIR$\" to it yourself to use md5twin.exe from any folder." /SD IDOK
    Return
  ${EndIf}
  Call PathWithout
  ${If} $PathDropped > 0
    ; Already there: an update, or the user's own entry. Whoever put it there keeps it.
    DetailPrint "Already on PATH: $INSTDIR"
    Return
  ${EndIf}
  ; Counted part by part: a string made longer than the limit would only be cut short.
  StrLen $Index $PathValue
  StrLen $Char $INSTDIR
  IntOp $Index $Index + $Char
  IntOp $Index $Index + 2
  ${If} $Index >= ${PATH_LIMIT}
    DetailPrint "PATH would grow too long; add $INSTDIR to it yourself."
    MessageBox MB_OK|MB_ICONEXCLAMATION "Your PATH is too long for this installer to edit safely, so it was left as it is. Add $\"$INSTDIR$\" to it yourself to use md5twin.exe from any folder." /SD IDOK
    Return
  ${EndIf}
  ; A PATH that ends in ";" keeps its end: the entry goes before the ";" (no ";;"), and taking it
  ; out again leaves the ";" as it was.
  StrCpy $Char $PathValue 1 -1
  ${If} $PathValue == ""
    StrCpy $PathValue $INSTDIR
  ${ElseIf} $Char == ";"
    StrCpy $PathValue "$PathValue$INSTDIR;"
  ${Else}
    StrCpy $PathValue "$PathValue;$INSTDIR"
  ${EndIf}
  Call WritePath
  ; The uninstaller takes away only what is recorded here.
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "PathEntry" "$INSTDIR"
  DetailPrint "Added to PATH: $INSTDIR"
SectionEnd

; Sets bit BIT of MadeKeys when KEY under Software\Classes is not there yet.
!macro NOTE_MISSING_CLASS_KEY BIT KEY
  ClearErrors
  EnumRegKey $R9 SHCTX "${CLASSES}${KEY}" 0
  ${If} ${Errors}
    IntOp $MadeKeys $MadeKeys | ${BIT}
  ${EndIf}
!macroend

; The verb KEY (under Software\Classes) shown as TEXT, opening the file window md5twin-files.exe
; with ARGUMENTS. Explorer starts it once per selected item (up to 100 of them: the "Player"
; selection model), and the starts of one selection gather in one window.
!macro WINDOW_VERB KEY TEXT ARGUMENTS
  WriteRegStr SHCTX "${CLASSES}\${KEY}" "" "${TEXT}"
  WriteRegStr SHCTX "${CLASSES}\${KEY}" "Icon" "$INSTDIR\md5twin-files.exe,0"
  WriteRegStr SHCTX "${CLASSES}\${KEY}" "MultiSelectModel" "Player"
  WriteRegStr SHCTX "${CLASSES}\${KEY}\command" "" '"$INSTDIR\md5twin-files.exe" ${ARGUMENTS}'
!macroend

Section "Explorer entries" SecExplorer
  ; The keys this makes are recorded, so that the uninstaller takes away those alone (an update
  ; keeps the record of the first installation).
  ReadRegDWORD $MadeKeys SHCTX "${UNINSTALL_KEY}" "MadeClassKeys"
  !insertmacro NOTE_MISSING_CLASS_KEY 0x001 "\.md5\OpenWithProgids"
  !insertmacro NOTE_MISSING_CLASS_KEY 0x002 "\.md5"
  !insertmacro NOTE_MISSING_CLASS_KEY 0x004 "\SystemFileAssociations\.md5\shell"
  !insertmacro NOTE_MISSING_CLASS_KEY 0x008 "\SystemFileAssociations\.md5"
  !insertmacro NOTE_MISSING_CLASS_KEY 0x010 "\SystemFileAssociations"
  !insertmacro NOTE_MISSING_CLASS_KEY 0x020 "\*\shell"
  !insertmacro NOTE_MISSING_CLASS_KEY 0x040 "\*"
  !insertmacro NOTE_MISSING_CLASS_KEY 0x080 "\Directory\shell"
  !insertmacro NOTE_MISSING_CLASS_KEY 0x100 "\Directory"
  !insertmacro NOTE_MISSING_CLASS_KEY 0x400 "\Directory\Background\shell"
  !insertmacro NOTE_MISSING_CLASS_KEY 0x800 "\Directory\Background"
  !insertmacro NOTE_MISSING_CLASS_KEY 0x1000 "\Drive\shell"
  !insertmacro NOTE_MISSING_CLASS_KEY 0x2000 "\Drive"
  !insertmacro NOTE_MISSING_CLASS_KEY 0x200 ""
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "MadeClassKeys" $MadeKeys

  ; A ProgID of its own for lists of digests: opening one (a double-click) checks it.
  WriteRegStr SHCTX "${CLASSES}\${PROGID}" "" "MD5 digest list"
  WriteRegStr SHCTX "${CLASSES}\${PROGID}\DefaultIcon" "" "$INSTDIR\md5twin-files.exe,0"
  !insertmacro WINDOW_VERB "${PROGID}\shell\open" "Check with md5twin" '--check "%1"'
  ; .md5 offers it among the programs that open it, and takes it as its own only when no other
  ; program has claimed .md5; then "Check with md5twin" is on the context menu still.
  WriteRegStr SHCTX "${CLASSES}\.md5\OpenWithProgids" "${PROGID}" ""
  ReadRegStr $R0 HKCR ".md5" ""
  ${If} $R0 == ""
  ${OrIf} $R0 == "${PROGID}"
    WriteRegStr SHCTX "${CLASSES}\.md5" "" "${PROGID}"
  ${Else}
    !insertmacro WINDOW_VERB "SystemFileAssociations\.md5\shell\md5twin.check" "Check with md5twin" '--check "%1"'
  ${EndIf}
  ; A list of the digests of the selected files and folders (walked whole), of a drive, and of
  ; the folder open in the window (its background; %V names the folder).
  !insertmacro WINDOW_VERB "*\shell\md5twin.digests" "Make an MD5 list (md5twin)" '--make "%1"'
  !insertmacro WINDOW_VERB "Directory\shell\md5twin.digests" "Make an MD5 list (md5twin)" '--make "%1"'
  !insertmacro WINDOW_VERB "Drive\shell\md5twin.digests" "Make an MD5 list (md5twin)" '--make "%1"'
  !insertmacro WINDOW_VERB "Directory\Background\shell\md5twin.digests" "Make an MD5 list of this folder (md5twin)" '--make "%V"'
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
  Push "Added the Explorer entries"
  Call Note
SectionEnd

Section "-Finish"
  ; Updated without the PATH option: the entry an earlier installation added goes.
  ${IfNot} ${SectionIsSelected} ${SecPath}
    ReadRegStr $PathEntry SHCTX "${UNINSTALL_KEY}" "PathEntry"
    ${If} $PathEntry != ""
      Call RemoveFromPath
      DeleteRegValue SHCTX "${UNINSTALL_KEY}" "PathEntry"
    ${EndIf}
  ${EndIf}
  ; Likewise the Explorer entries.
  ${IfNot} ${SectionIsSelected} ${SecExplorer}
    Call RemoveExplorerEntries
  ${EndIf}
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0
  ${If} $OtherDir != ""
    Push "Installed. md5twin is also installed for $OtherKind in $OtherDir: both are kept (exit code 3)."
    Call Note
  ${Else}
    Push "Installed."
    Call Note
  ${EndIf}
  FileClose $Log
  StrCpy $Log ""
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecMain} "The window md5twin-gui.exe, the command line md5twin.exe, the guide and the licence."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecPath} "So that cmd.exe and PowerShell find md5twin.exe in every folder."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecExplorer} "Opening a .md5 list checks it in a window; $\"Make an MD5 list (md5twin)$\" on the right-click menu of files, folders and drives."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function .onInstSuccess
  ${If} $OtherDir != ""
    SetErrorLevel 3
  ${EndIf}
FunctionEnd

Function .onInit
  SetRegView 64
  ${GetParameters} $R0
  UserInfo::GetAccountType
  Pop $R1
  StrCpy $AskKind 0
  ${If} $R1 == "Admin"
    StrCpy $AllUsers 1
    ${IfNot} ${Silent}
      StrCpy $AskKind 1
    ${EndIf}
  ${Else}
    StrCpy $AllUsers 0
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/CurrentUser" $R2
  ${IfNot} ${Errors}
    StrCpy $AllUsers 0
    StrCpy $AskKind 0
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/AllUsers" $R2
  ${IfNot} ${Errors}
    ${If} $R1 != "Admin"
      MessageBox MB_OK|MB_ICONSTOP "Installing for all users needs an administrator." /SD IDOK
      SetErrorLevel 5
      Quit
    ${EndIf}
    StrCpy $AllUsers 1
    StrCpy $AskKind 0
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/NoPath" $R2
  ${If} ${Errors}
    StrCpy $NoPathGiven 0
  ${Else}
    StrCpy $NoPathGiven 1
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/NoExplorer" $R2
  ${If} ${Errors}
    StrCpy $NoExplorerGiven 0
  ${Else}
    StrCpy $NoExplorerGiven 1
  ${EndIf}
  ${If} $INSTDIR == ""
    StrCpy $DirGiven 0
  ${Else}
    StrCpy $DirGiven 1
  ${EndIf}
  ; $LOCALAPPDATA is the user's own only in the current user's context.
  SetShellVarContext current
  StrCpy $UserDir "$LOCALAPPDATA\Programs\md5twin"
  StrCpy $AllDir "$PROGRAMFILES64\md5twin"
  Call ChooseKind
  ; An administrator chooses the kind on a page of the wizard, which asks about the other kind then.
  ${If} $AskKind != 1
    Call AskAboutOther
  ${EndIf}
FunctionEnd

; Everything that follows from the kind of installation (AllUsers): the shell folders and registry
; hive, the folder (unless /D= chose one), the choices an update keeps, the other kind's
; installation.
Function ChooseKind
  ${If} $AllUsers == 1
    SetShellVarContext all
    StrCpy $R3 $AllDir
    StrCpy $Kind "all users"
    StrCpy $OtherKind "you alone"
    StrCpy $Shortcut "md5twin (all users)"
  ${Else}
    SetShellVarContext current
    StrCpy $R3 $UserDir
    StrCpy $Kind "you alone"
    StrCpy $OtherKind "all users"
    StrCpy $Shortcut "md5twin (current user)"
  ${EndIf}
  ; The options as given, then what an update keeps: without an entry of ours, the option starts off.
  !insertmacro SelectSection ${SecPath}
  !insertmacro SelectSection ${SecExplorer}
  ${If} $NoPathGiven == 1
    !insertmacro UnselectSection ${SecPath}
  ${EndIf}
  ${If} $NoExplorerGiven == 1
    !insertmacro UnselectSection ${SecExplorer}
  ${EndIf}
  ; An installation of this kind already there is updated where it is, unless /D says otherwise.
  ReadRegStr $PreviousDir SHCTX "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $PreviousDir != ""
    ReadRegStr $R4 SHCTX "${UNINSTALL_KEY}" "PathEntry"
    ${If} $R4 == ""
      !insertmacro UnselectSection ${SecPath}
    ${EndIf}
    ClearErrors
    ReadRegDWORD $R4 SHCTX "${UNINSTALL_KEY}" "MadeClassKeys"
    ${If} ${Errors}
      !insertmacro UnselectSection ${SecExplorer}
    ${EndIf}
  ${EndIf}
  ; The installation of the other kind, if any: the wizard offers to remove it first; a silent
  ; run keeps it, and says so in the log and by its exit code.
  ${If} $AllUsers == 1
    ReadRegStr $OtherDir HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${Else}
    ReadRegStr $OtherDir HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${EndIf}
  StrCpy $RemoveOther 0
  ${If} $OtherDir != ""
  ${AndIfNot} ${FileExists} "$OtherDir\uninstall.exe"
    StrCpy $OtherDir ""
  ${EndIf}
  ${If} $DirGiven != 1
    ${If} $PreviousDir != ""
      StrCpy $INSTDIR $PreviousDir
    ${Else}
      StrCpy $INSTDIR $R3
    ${EndIf}
  ${EndIf}
FunctionEnd

; The wizard offers to remove the other kind's installation first.
Function AskAboutOther
  ${If} $OtherDir != ""
  ${AndIfNot} ${Silent}
    MessageBox MB_YESNOCANCEL|MB_ICONQUESTION "md5twin is already installed for $OtherKind, in $OtherDir.$\n$\nRemove that installation first? (No keeps both: two entries in Apps, in the Start menu and on PATH.)" IDYES remove IDNO keep
    Quit
    remove:
    StrCpy $RemoveOther 1
    keep:
  ${EndIf}
FunctionEnd

; For an administrator: all users (the default) or just for them.
Function KindPage
  ${If} $AskKind != 1
    Abort
  ${EndIf}
  !insertmacro MUI_HEADER_TEXT "Choose Users" "Install md5twin for every user of this computer, or just for you."
  nsDialogs::Create 1018
  Pop $R0
  ${NSD_CreateRadioButton} 0 0 100% 24u "For all users of this computer, in $AllDir"
  Pop $KindAll
  ${NSD_CreateRadioButton} 0 30u 100% 24u "Just for me, in $UserDir"
  Pop $KindMe
  ${If} $AllUsers == 1
    ${NSD_Check} $KindAll
  ${Else}
    ${NSD_Check} $KindMe
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function KindPageLeave
  ${NSD_GetState} $KindMe $R0
  ${If} $R0 == ${BST_CHECKED}
    StrCpy $AllUsers 0
  ${Else}
    StrCpy $AllUsers 1
  ${EndIf}
  Call ChooseKind
  Call AskAboutOther
FunctionEnd

Function un.onInit
  SetRegView 64
  ; The installation is all users' when HKLM's Uninstall key names this folder.
  ReadRegStr $R0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $R0 == $INSTDIR
    StrCpy $AllUsers 1
    SetShellVarContext all
    StrCpy $Shortcut "md5twin (all users)"
  ${Else}
    StrCpy $AllUsers 0
    SetShellVarContext current
    StrCpy $Shortcut "md5twin (current user)"
  ${EndIf}
FunctionEnd

Section "Uninstall"
  Push "md5twin-uninstall.log"
  Call un.OpenLog
  Push "Uninstalling md5twin from $INSTDIR"
  Call un.Note
  StrCpy $CheckDir $INSTDIR
  Call un.WaitUntilClosed
  ; The programs first: while one of them is still there, nothing else goes, so that the
  ; installation stays whole enough to be uninstalled again.
  Delete "$INSTDIR\md5twin.exe"
  Delete "$INSTDIR\md5twin-gui.exe"
  Delete "$INSTDIR\md5twin-files.exe"
  ${If} ${FileExists} "$INSTDIR\md5twin.exe"
  ${OrIf} ${FileExists} "$INSTDIR\md5twin-gui.exe"
  ${OrIf} ${FileExists} "$INSTDIR\md5twin-files.exe"
    Push "Stopped: the programs in $INSTDIR could not be deleted; md5twin is still installed."
    Call un.Note
    MessageBox MB_OK|MB_ICONSTOP "The programs in $INSTDIR could not be deleted, so md5twin is still installed. Close every md5twin window and uninstall again." /SD IDOK
    SetErrorLevel 2
    Abort
  ${EndIf}
  ReadRegStr $PathEntry SHCTX "${UNINSTALL_KEY}" "PathEntry"
  ReadRegDWORD $R0 SHCTX "${UNINSTALL_KEY}" "MadeParentFolder"
  ReadRegDWORD $R1 SHCTX "${UNINSTALL_KEY}" "MadeUninstallKey"
  ${If} $PathEntry != ""
    Call un.RemoveFromPath
  ${EndIf}
  Call un.RemoveExplorerEntries
  Delete "$SMPROGRAMS\$Shortcut.lnk"
  Delete "$SMPROGRAMS\md5twin.lnk"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\uninstall.exe"
  ; The working folder cannot be removed: this one's is elsewhere from here on.
  SetOutPath "$TEMP"
  ; Only if empty: whatever the user put there stays.
  RMDir "$INSTDIR"
  ${If} $R0 == 1
    ${GetParent} "$INSTDIR" $Parent
    ; A folder removed while another process still holds it (the first copy of this uninstaller,
    ; still exiting) goes only once that process has let go: its parent waits up to five seconds
    ; for it. A folder the user left files in stays, and so does its parent.
    StrCpy $R2 0
    ${Do}
      RMDir "$Parent"
      ${IfNot} ${FileExists} "$INSTDIR\*.*"
      ${OrIf} $R2 >= 20
        ${ExitDo}
      ${EndIf}
      Sleep 250
      IntOp $R2 $R2 + 1
    ${Loop}
  ${EndIf}
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  ${If} $R1 == 1
    DeleteRegKey /ifempty SHCTX "${UNINSTALL_PARENT}"
  ${EndIf}
  Push "Uninstalled."
  Call un.Note
  FileClose $Log
SectionEnd
