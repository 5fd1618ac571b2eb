; Setup program of the Vellacor workstation programs (makensis, from
; tools/windows/package.sh with VERSION, STAGE and OUTFILE defined).
; Installs into Program Files\Vellacor; the settings file vellacor.ini is
; written only where there is none, and the uninstaller leaves it and the
; SQLite data in ProgramData\Vellacor.
Target amd64-unicode
!include MUI2.nsh
!include x64.nsh
!include LogicLib.nsh

Name "Vellacor ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Vellacor"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
BrandingText "Vellacor ${VERSION}"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Vellacor"

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "PortugueseBR"

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "O Vellacor requer o Windows de 64 bits."
    Abort
  ${EndIf}
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Section "Vellacor"
  SetOutPath "$INSTDIR"
  File "${STAGE}\*.exe"
  File "${STAGE}\*.dll"
  File "${STAGE}\qt.conf"
  SetOutPath "$INSTDIR\plugins"
  File /r "${STAGE}\plugins\*"
  SetOutPath "$INSTDIR\translations"
  File "${STAGE}\translations\*.qm"
  SetOutPath "$INSTDIR\fonts"
  File "${STAGE}\fonts\*"
  SetOutPath "$INSTDIR"

  ; The settings of an earlier install stay as they are.
  ${IfNot} ${FileExists} "$INSTDIR\vellacor.ini"
    File "/oname=vellacor.ini" "${STAGE}\vellacor.ini.modelo"
  ${EndIf}

  ; The SQLite database's folder, which every user of the workstation
  ; writes; the local password file beside it stays the administrators'.
  CreateDirectory "$APPDATA\Vellacor\dados"
  nsExec::Exec 'icacls "$APPDATA\Vellacor\dados" /grant *S-1-5-32-545:(OI)(CI)M'
  Pop $0

  ; Staff start the launcher, which hands over to the desk.
  CreateDirectory "$SMPROGRAMS\Vellacor"
  CreateShortcut "$SMPROGRAMS\Vellacor\Vellacor.lnk" "$INSTDIR\pardelo.exe" "" "$INSTDIR\pardelo.exe" 0

  WriteUninstaller "$INSTDIR\desinstalar.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Vellacor"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Vellacor"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\desinstalar.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\desinstalar.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  Delete "$INSTDIR\*.exe"
  Delete "$INSTDIR\*.dll"
  Delete "$INSTDIR\qt.conf"
  ; Copies left by a desk update.
  Delete "$INSTDIR\pardelo.mdl.exe.old"
  Delete "$INSTDIR\pardelo.mdl.exe.new"
  RMDir /r "$INSTDIR\plugins"
  RMDir /r "$INSTDIR\translations"
  RMDir /r "$INSTDIR\fonts"
  ; vellacor.ini stays, and so the folder; the data in ProgramData too.
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Vellacor\Vellacor.lnk"
  RMDir "$SMPROGRAMS\Vellacor"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
