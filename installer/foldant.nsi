; foldant-setup.exe: installs the module and its command-line programs under Program Files,
; registers an uninstall entry and lets the module register itself with the suite's open
; database (install mode). /S installs without a window. A newer setup over an installed Foldant
; goes into the same folder, replaces the programs, updates the one uninstall entry and runs
; install mode again; while a program of Foldant runs, it asks the user to close it and a silent
; run ends with exit code 2 without changing anything.
;
; makensis -INPUTCHARSET UTF8 -DPROGRAMS=<folder of the built .exe files> -DOUTPUT=<setup file>
;          [-DVERSION=x.y] [-DVERSION_QUAD=x.y.z.w] [-DAMD64] foldant.nsi
; (this file is UTF-8; VERSION_QUAD is the version as four numbers, for the setup's own
; version resource)
; AMD64 builds the same installer from the x86_64 programs, for a system that runs no 32-bit
; programs; the product is the 32-bit one.

Unicode true
!ifndef PROGRAMS
  !error "PROGRAMS must name the folder of the built programs"
!endif
!ifndef OUTPUT
  !define OUTPUT "foldant-setup.exe"
!endif
!ifndef VERSION
  !define VERSION "0.1"
!endif
!ifndef VERSION_QUAD
  !define VERSION_QUAD "0.1.0.0"
!endif
!ifdef AMD64
  Target amd64-unicode
!endif

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Foldant"
; The module holds this named mutex for as long as it runs.
!define MODULE_MUTEX "{5B1E7A3C-8D42-4F09-B6A1-3C9E2D7F4A18}"
!define SYNCHRONIZE 0x00100000

!include LogicLib.nsh

Name "Foldant"
OutFile "${OUTPUT}"
!ifdef AMD64
  InstallDir "$PROGRAMFILES64\Foldant"
!else
  InstallDir "$PROGRAMFILES\Foldant"
!endif
; An update goes where the installed Foldant is, so that its programs are replaced and its
; uninstall entry stays the only one.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${VERSION_QUAD}"
VIAddVersionKey /LANG=0 "ProductName" "Foldant"
VIAddVersionKey /LANG=0 "CompanyName" "Foldant"
VIAddVersionKey /LANG=0 "FileDescription" "Foldant Setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "Foldant"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; A running program cannot be replaced or removed, and a running module would take install
; mode's start for a hand-over: the setup would leave a half-updated install. So it waits until
; the user has closed every program of Foldant: the module is seen by its mutex, the others
; because a running program cannot be opened for writing. A silent run cannot ask and ends with
; exit code 2 before anything is changed.
!macro CHECK_PROGRAM NAME
  ${If} $R1 == ""
  ${AndIf} ${FileExists} "$INSTDIR\${NAME}"
    ClearErrors
    FileOpen $R2 "$INSTDIR\${NAME}" a
    ${If} ${Errors}
      StrCpy $R1 "${NAME}"
    ${Else}
      FileClose $R2
    ${EndIf}
  ${EndIf}
!macroend

!macro WAIT_FOR_PROGRAMS UN
Function ${UN}WaitForPrograms
  ${Do}
    StrCpy $R1 ""
    System::Call 'kernel32::OpenMutexW(i ${SYNCHRONIZE}, i 0, w "${MODULE_MUTEX}") p .R3'
    ${If} $R3 != 0
      System::Call 'kernel32::CloseHandle(p R3)'
      StrCpy $R1 "foldant.exe"
    ${EndIf}
    !insertmacro CHECK_PROGRAM foldant.exe
    !insertmacro CHECK_PROGRAM foldant-pdf.exe
    !insertmacro CHECK_PROGRAM foldant-script.exe
    ${If} $R1 == ""
      ${Break}
    ${EndIf}
    ${If} ${Silent}
      SetErrorLevel 2
      Quit
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "Foldant läuft noch ($R1).$\r$\nSchließen Sie Foldant, und klicken Sie dann auf Wiederholen." \
      IDRETRY retry
    SetErrorLevel 2
    Quit
    retry:
  ${Loop}
FunctionEnd
!macroend
!insertmacro WAIT_FOR_PROGRAMS ""
!insertmacro WAIT_FOR_PROGRAMS "un."

Function .onInit
!ifdef AMD64
  SetRegView 64
!else
  SetRegView 32
!endif
  Call WaitForPrograms
FunctionEnd

Function un.onInit
!ifdef AMD64
  SetRegView 64
!else
  SetRegView 32
!endif
  Call un.WaitForPrograms
FunctionEnd

Section "Foldant"
  ; The folder may have been changed on the directory page, or a program started meanwhile.
  Call WaitForPrograms
  ClearErrors
  SetOutPath "$INSTDIR"
!if /FileExists "${PROGRAMS}\foldant.exe"
  File "${PROGRAMS}\foldant.exe"
!endif
  File "${PROGRAMS}\foldant-pdf.exe"
  File "${PROGRAMS}\foldant-script.exe"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  IfErrors 0 +2
    Abort "Foldant konnte nicht installiert werden."

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Foldant"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Foldant"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1

!if /FileExists "${PROGRAMS}\foldant.exe"
  ; The module registers itself with the database open in the suite and tells the user how
  ; that went; the installer waits so that the user sees that message before it ends.
  ExecWait '"$INSTDIR\foldant.exe" INSTALLVOK'
!endif
SectionEnd

Section "Uninstall"
  Delete "$INSTDIR\foldant.exe"
  Delete "$INSTDIR\foldant-pdf.exe"
  Delete "$INSTDIR\foldant-script.exe"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
