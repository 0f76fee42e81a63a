; The Windows installer of md5twin, built by scripts/package-windows.sh with
;
;   makensis -DVERSION=1.0.0 -DSTAGE=folder -DICON=md5twin.ico -DOUTFILE=setup.exe md5twin.nsi
;
; STAGE holds what is installed: md5twin.exe, md5twin-gui.exe, LICENSE.txt and README.txt.
;
; Run as administrator it installs for all users (Program Files, HKLM, the system's PATH); run as
; an ordinary user, for that user alone ($LOCALAPPDATA\Programs, HKCU, the user's PATH).
; /AllUsers and /CurrentUser choose instead, /NoPath leaves PATH alone, /S asks nothing.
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
VIAddVersionKey /LANG=1033 CompanyName "md5twin"
VIAddVersionKey /LANG=1033 LegalCopyright "Copyright (c) 2026 the md5twin developers. MIT licence."

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include WinMessages.nsh
!include Sections.nsh

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\md5twin-gui.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Open md5twin"

!insertmacro MUI_PAGE_LICENSE "${STAGE}/LICENSE.txt"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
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

; NSIS keeps strings in buffers of NSIS_MAX_STRLEN characters (1024 in Debian's build). A PATH
; that does not fit is never rewritten: it is left as it is and the user is told.
!define PATH_LIMIT ${NSIS_MAX_STRLEN}

!macro PATH_FUNCTIONS UN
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

Section "md5twin" SecMain
  SectionIn RO
  ; An older installation in another folder goes first, by its own uninstaller.
  ${If} $PreviousDir != ""
  ${AndIf} $PreviousDir != $INSTDIR
  ${AndIf} ${FileExists} "$PreviousDir\uninstall.exe"
    DetailPrint "Removing the installation in $PreviousDir"
    ; Run in place (_?=), it cannot delete itself, nor the folders holding it: that is done here.
    ReadRegDWORD $R0 SHCTX "${UNINSTALL_KEY}" "MadeParentFolder"
    ExecWait '"$PreviousDir\uninstall.exe" /S _?=$PreviousDir'
    Delete "$PreviousDir\uninstall.exe"
    RMDir "$PreviousDir"
    ${If} $R0 == 1
      ${GetParent} "$PreviousDir" $Parent
      RMDir "$Parent"
    ${EndIf}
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
  File "${STAGE}/md5twin.exe"
  File "${STAGE}/md5twin-gui.exe"
  File "${STAGE}/LICENSE.txt"
  File "${STAGE}/README.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\md5twin.lnk" "$INSTDIR\md5twin-gui.exe" "" "$INSTDIR\md5twin-gui.exe" 0 \
    SW_SHOWNORMAL "" "MD5 digests by two independent engines"

  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "md5twin"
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

Section "Put md5twin.exe on PATH (for cmd.exe and PowerShell)" SecPath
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
  IntOp $Index $Index + 1
  ${If} $Index >= ${PATH_LIMIT}
    DetailPrint "PATH would grow too long; add $INSTDIR to it yourself."
    MessageBox MB_OK|MB_ICONEXCLAMATION "Your PATH is too long for this installer to edit safely, so it was left as it is. Add $\"$INSTDIR$\" to it yourself to use md5twin.exe from any folder." /SD IDOK
    Return
  ${EndIf}
  ${If} $PathValue == ""
    StrCpy $PathValue $INSTDIR
  ${Else}
    StrCpy $PathValue "$PathValue;$INSTDIR"
  ${EndIf}
  Call WritePath
  ; The uninstaller takes away only what is recorded here.
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "PathEntry" "$INSTDIR"
  DetailPrint "Added to PATH: $INSTDIR"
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
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Function .onInit
  SetRegView 64
  ${GetParameters} $R0
  UserInfo::GetAccountType
  Pop $R1
  ${If} $R1 == "Admin"
    StrCpy $AllUsers 1
  ${Else}
    StrCpy $AllUsers 0
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/CurrentUser" $R2
  ${IfNot} ${Errors}
    StrCpy $AllUsers 0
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
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/NoPath" $R2
  ${IfNot} ${Errors}
    !insertmacro UnselectSection ${SecPath}
  ${EndIf}

  ; $LOCALAPPDATA is the user's own only in the current user's context.
  SetShellVarContext current
  StrCpy $R3 "$LOCALAPPDATA\Programs\md5twin"
  ${If} $AllUsers == 1
    SetShellVarContext all
    StrCpy $R3 "$PROGRAMFILES64\md5twin"
  ${EndIf}
  ; An installation of this kind already there is updated where it is, unless /D says otherwise.
  ReadRegStr $PreviousDir SHCTX "${UNINSTALL_KEY}" "InstallLocation"
  ; An update keeps the PATH choice: without an entry of ours, the option starts off.
  ${If} $PreviousDir != ""
    ReadRegStr $R4 SHCTX "${UNINSTALL_KEY}" "PathEntry"
    ${If} $R4 == ""
      !insertmacro UnselectSection ${SecPath}
    ${EndIf}
  ${EndIf}
  ${If} $INSTDIR == ""
    ${If} $PreviousDir != ""
      StrCpy $INSTDIR $PreviousDir
    ${Else}
      StrCpy $INSTDIR $R3
    ${EndIf}
  ${EndIf}
FunctionEnd

Function un.onInit
  SetRegView 64
  ; The installation is all users' when HKLM's Uninstall key names this folder.
  ReadRegStr $R0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $R0 == $INSTDIR
    StrCpy $AllUsers 1
    SetShellVarContext all
  ${Else}
    StrCpy $AllUsers 0
    SetShellVarContext current
  ${EndIf}
FunctionEnd

Section "Uninstall"
  ReadRegStr $PathEntry SHCTX "${UNINSTALL_KEY}" "PathEntry"
  ReadRegDWORD $R0 SHCTX "${UNINSTALL_KEY}" "MadeParentFolder"
  ReadRegDWORD $R1 SHCTX "${UNINSTALL_KEY}" "MadeUninstallKey"
  ${If} $PathEntry != ""
    Call un.RemoveFromPath
  ${EndIf}
  Delete "$SMPROGRAMS\md5twin.lnk"
  Delete "$INSTDIR\md5twin.exe"
  Delete "$INSTDIR\md5twin-gui.exe"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\uninstall.exe"
  ; Only if empty: whatever the user put there stays.
  RMDir "$INSTDIR"
  ${If} $R0 == 1
    ${GetParent} "$INSTDIR" $Parent
    RMDir "$Parent"
  ${EndIf}
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  ${If} $R1 == 1
    DeleteRegKey /ifempty SHCTX "${UNINSTALL_PARENT}"
  ${EndIf}
SectionEnd
