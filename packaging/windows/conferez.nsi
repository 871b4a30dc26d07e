; The Windows installer: conferez-setup-<version>-x86_64.exe, made by scripts/pack-windows-installer.sh
; with makensis -INPUTCHARSET UTF8 and these definitions:
;   VERSION   the project's version            STAGE    the folder to install (the zip's content)
;   OUTFILE   the installer to write           FILES    the uninstaller's list of what STAGE holds
;   WINDOW    defined when STAGE holds conferez.exe, the window
;   LICENCE   the licence page's text (conferez's MIT licence and what is compiled in)
; It installs into Program Files, adds the Start-menu folder and the "Programs and Features"
; entry, and on request (the component, or /PATH in a silent install) puts the folder on the
; machine's PATH. Another folder (the folder page, or /D= in a silent install) must be new, empty
; or an earlier installation: it gets Program Files' access list (Administrators and SYSTEM full
; control, Users read and run, nothing inherited, Administrators its owner) before anything is
; written in it, so no other user may put a DLL or a my.ini beside the programs; when that fails,
; nothing is installed. Silent with /S. The uninstaller removes what the installer put there and nothing
; else: the journal and the settings in the user's profile stay.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include WordFunc.nsh
!include Sections.nsh
!include WinMessages.nsh

!define PRODUCT "conferez"
!define PUBLISHER "conferez"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\conferez"
!define ENVIRONMENT_KEY "SYSTEM\CurrentControlSet\Control\Session Manager\Environment"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\conferez"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"
VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=1046 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1046 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1046 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1046 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1046 "FileDescription" "Instalador do ${PRODUCT} ${VERSION}"
VIAddVersionKey /LANG=1046 "LegalCopyright" "os autores do ${PRODUCT}"

!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${LICENCE}"
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE CheckFolder
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "PortugueseBR"
LangString PathTooLong ${LANG_PORTUGUESEBR} "O PATH desta máquina é longo demais para o \
instalador alterar; ele ficou como estava. Para usar o conferez-cli de qualquer pasta, \
acrescente $INSTDIR ao PATH pelas Configurações do Windows."
LangString FolderInUse ${LANG_PORTUGUESEBR} "A pasta $INSTDIR já existe e guarda outros \
arquivos. Escolha uma pasta nova ou vazia (ou a de Arquivos de Programas): o instalador dá a \
ela as permissões de Arquivos de Programas, para que nenhum outro usuário altere o programa."
LangString FolderNotProtected ${LANG_PORTUGUESEBR} "Não foi possível dar à pasta $INSTDIR as \
permissões de Arquivos de Programas (erro $0); nada foi instalado. Instale em Arquivos de \
Programas ou escolha outra pasta."

; Program Files' own access list, for a folder of the person's choosing: Administrators its
; owner; SYSTEM and Administrators full control, Users read and run; nothing inherited.
!define PROGRAM_FILES_ACL "O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)"

; $0 = 1 when $INSTDIR lies in Program Files (which already has that access list), else 0.
!macro InFolder FOLDER
  StrLen $3 "${FOLDER}\"
  StrCpy $4 "$1\" $3
  ${If} $4 == "${FOLDER}\"
    StrCpy $0 1
  ${EndIf}
!macroend
Function InProgramFiles
  GetFullPathName $1 "$INSTDIR"
  StrCpy $0 0
  !insertmacro InFolder "$PROGRAMFILES64"
  !insertmacro InFolder "$PROGRAMFILES32"
FunctionEnd

; $0 = 1 when $INSTDIR may take the access list: Program Files, a folder that does not exist yet,
; an empty one, or an earlier installation of conferez; else 0.
Function FolderMayBeUsed
  Call InProgramFiles
  ${If} $0 == 1
  ${OrIfNot} ${FileExists} "$INSTDIR\*.*"
    StrCpy $0 1
    Return
  ${EndIf}
  ${If} ${FileExists} "$INSTDIR\uninstall.exe"
  ${AndIf} ${FileExists} "$INSTDIR\conferez-cli.exe"
    StrCpy $0 1
    Return
  ${EndIf}
  StrCpy $0 1
  FindFirst $1 $2 "$INSTDIR\*.*"
  ${DoWhile} $2 != ""
    ${If} $2 != "."
    ${AndIf} $2 != ".."
      StrCpy $0 0
      ${Break}
    ${EndIf}
    FindNext $1 $2
  ${Loop}
  FindClose $1
FunctionEnd

Function CheckFolder
  Call FolderMayBeUsed
  ${If} $0 != 1
    MessageBox MB_ICONEXCLAMATION|MB_OK "$(FolderInUse)"
    Abort
  ${EndIf}
FunctionEnd

; Outside Program Files: the folder made (or taken) with Program Files' access list, before any
; file is written in it. $0 = 0 on success, else the Windows error.
Function ProtectFolder
  Call InProgramFiles
  ${If} $0 == 1
    StrCpy $0 0
    Return
  ${EndIf}
  CreateDirectory "$INSTDIR"
  StrCpy $1 0
  System::Call 'advapi32::ConvertStringSecurityDescriptorToSecurityDescriptorW(w "${PROGRAM_FILES_ACL}", i 1, *p .r1, p 0) i .r0'
  ${If} $0 == 0
    StrCpy $0 -1
    Return
  ${EndIf}
  System::Call 'advapi32::GetSecurityDescriptorDacl(p r1, *i .r2, *p .r3, *i .r4) i .r0'
  System::Call 'advapi32::GetSecurityDescriptorOwner(p r1, *p .r5, *i .r4) i .r0'
  ; OWNER | DACL | PROTECTED_DACL
  System::Call 'advapi32::SetNamedSecurityInfoW(w "$INSTDIR", i 1, i 0x80000005, p r5, p 0, p r3, p 0) i .r0'
  System::Call 'kernel32::LocalFree(p r1)'
FunctionEnd

; The Start-menu folder: the window when the build has it; without it, a command prompt opened in
; the installation folder (conferez-cli is a command-line program) and the guide.
!define MENU "$SMPROGRAMS\conferez"
!ifdef WINDOW
  !define WINDOW_LINK "${MENU}\Verificação de Movimentação ECF.lnk"
!else
  !define PROMPT_LINK "${MENU}\conferez-cli (Prompt de Comando).lnk"
!endif
!define GUIDE_LINK "${MENU}\Leia-me.lnk"

Section "conferez" SectionProgram
  SectionIn RO
  SetShellVarContext all
  ; A silent install names its folder with /D=: the same checks as the folder page.
  Call FolderMayBeUsed
  ${If} $0 != 1
    MessageBox MB_ICONEXCLAMATION|MB_OK "$(FolderInUse)" /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}
  Call ProtectFolder
  ${If} $0 != 0
    MessageBox MB_ICONSTOP|MB_OK "$(FolderNotProtected)" /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}
  SetOutPath "$INSTDIR"
  File /r "${STAGE}/*"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateDirectory "${MENU}"
!ifdef WINDOW
  CreateShortcut "${WINDOW_LINK}" "$INSTDIR\conferez.exe" "" "$INSTDIR\conferez.exe" 0
!else
  CreateShortcut "${PROMPT_LINK}" "$SYSDIR\cmd.exe" '/k "cd /d "$INSTDIR" && conferez-cli --help"' \
    "$SYSDIR\cmd.exe" 0
!endif
  CreateShortcut "${GUIDE_LINK}" "$INSTDIR\LEIA-ME.txt"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT} ${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
!ifdef WINDOW
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\conferez.exe"
!else
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\conferez-cli.exe"
!endif
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; Off unless ticked (or /PATH in a silent install).
Section /o "Colocar o conferez-cli no PATH (Prompt de Comando e PowerShell)" SectionPath
  ; A PATH the installer cannot hold whole is never written back cut short: longer than its
  ; strings, ReadRegStr gives an empty text and an error.
  ClearErrors
  ReadRegStr $0 HKLM "${ENVIRONMENT_KEY}" "Path"
  StrLen $1 $0
  StrLen $2 "$INSTDIR"
  IntOp $1 $1 + $2
  IntOp $1 $1 + 2
  ${If} ${Errors}
  ${OrIf} $1 >= ${NSIS_MAX_STRLEN}
    MessageBox MB_ICONEXCLAMATION|MB_OK "$(PathTooLong)" /SD IDOK
    Return
  ${EndIf}
  ; Already there (put by hand or by an earlier installation): left as it is.
  StrCpy $4 0
  ${If} $0 == "$INSTDIR"
    StrCpy $4 1
  ${ElseIf} $0 != ""
    ClearErrors
    ${WordFind} "$0" ";" "E/$INSTDIR" $3
    ${IfNot} ${Errors}
      StrCpy $4 1
    ${EndIf}
  ${EndIf}
  ${If} $4 == 0
    ${If} $0 == ""
      StrCpy $0 "$INSTDIR"
    ${Else}
      StrCpy $0 "$0;$INSTDIR"
    ${EndIf}
    WriteRegExpandStr HKLM "${ENVIRONMENT_KEY}" "Path" "$0"
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "AddedToPath" 1
    SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
  ${EndIf}
SectionEnd

Function .onInit
  SetRegView 64
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} "$0" "/PATH" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SectionPath}
  ${EndIf}
FunctionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

Section "Uninstall"
  SetShellVarContext all

  ; The PATH back as it was: only the one entry this installer added goes, the last one equal to
  ; the folder; a PATH too long to be read whole is left alone.
  ReadRegDWORD $0 HKLM "${UNINSTALL_KEY}" "AddedToPath"
  ${If} $0 == 1
    ClearErrors
    ReadRegStr $1 HKLM "${ENVIRONMENT_KEY}" "Path"
    StrLen $2 $1
    IntOp $2 $2 + 3
    ${IfNot} ${Errors}
    ${AndIf} $2 < ${NSIS_MAX_STRLEN}
      ClearErrors
      ${WordReplace} ";$1;" ";$INSTDIR;" ";" "E-1" $3
      ${IfNot} ${Errors}
        StrCpy $3 $3 "" 1  ; the ";" added in front
        StrCpy $3 $3 -1    ; and behind
        WriteRegExpandStr HKLM "${ENVIRONMENT_KEY}" "Path" "$3"
        SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
      ${EndIf}
    ${EndIf}
  ${EndIf}

!ifdef WINDOW
  Delete "${WINDOW_LINK}"
!else
  Delete "${PROMPT_LINK}"
!endif
  Delete "${GUIDE_LINK}"
  RMDir "${MENU}"

  ; Exactly the files installed, folder by folder; a folder goes only when nothing else is in it.
  !include "${FILES}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
