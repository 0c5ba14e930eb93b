; The Windows station's installer, made by scripts/windows-package.sh:
;   makensis -DVERSION=2.3 -DVERSION4=2.3.0.0 -DSTAGE=<staged folder> -DFILES=<files.nsh>
;            -DUNFILES=<unfiles.nsh> -DICON=<corvanta.ico> -DOUTFILE=<setup.exe> corvanta.nsi
; The staged folder holds everything that is installed; files.nsh and
; unfiles.nsh (written by the script) name each file, so that the uninstaller
; removes what it installed and nothing else: the logs under C:\Logfiles (or wherever
; [Logs] Folder points) and the settings in %APPDATA%\Corvanta stay.
; A 64-bit installer for a 64-bit program: it also runs where Windows (or
; wine) has no 32-bit layer, and writes the 64-bit registry and Program Files.
Target amd64-unicode
SetCompressor /SOLID lzma
!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"

!ifndef VERSION
  !error "VERSION is not defined"
!endif
!ifndef VERSION4
  !error "VERSION4 is not defined"
!endif
!ifndef STAGE
  !error "STAGE is not defined"
!endif
!ifndef FILES
  !error "FILES is not defined"
!endif
!ifndef UNFILES
  !error "UNFILES is not defined"
!endif
!ifndef OUTFILE
  !define OUTFILE "corvanta-${VERSION}-setup.exe"
!endif

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Corvanta"

Name "Corvanta ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Corvanta"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
BrandingText "Corvanta ${VERSION}"

VIProductVersion "${VERSION4}"
VIAddVersionKey "ProductName" "Corvanta"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "Corvanta operator station setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "See LICENSE.txt"

!define MUI_ABORTWARNING
!ifdef ICON
  !define MUI_ICON "${ICON}"
  !define MUI_UNICON "${ICON}"
!endif
!define MUI_FINISHPAGE_RUN "$INSTDIR\corvanta.exe"
!insertmacro MUI_PAGE_LICENSE "${STAGE}/LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; A station running from the folder holds its program open: files it holds
; cannot be replaced or removed, and an uninstaller that went on would take
; the uninstall entry away and leave the folder. Windows keeps a running
; program from being opened for writing, which finds it whichever way it was
; started (windowed, corvanta.com, --headless under a service wrapper) and
; whichever user started it, with nothing to list processes.
!macro STATION_CHECK UN
Function ${UN}StationRunning
  ; $R0: the running program's name, or "" when none runs.
  StrCpy $R0 ""
  ${If} ${FileExists} "$INSTDIR\corvanta.com"
    ClearErrors
    FileOpen $R1 "$INSTDIR\corvanta.com" a
    ${If} ${Errors}
      StrCpy $R0 "corvanta.com"
    ${Else}
      FileClose $R1
    ${EndIf}
  ${EndIf}
  ${If} ${FileExists} "$INSTDIR\corvanta.exe"
    ClearErrors
    FileOpen $R1 "$INSTDIR\corvanta.exe" a
    ${If} ${Errors}
      StrCpy $R0 "corvanta.exe"
    ${Else}
      FileClose $R1
    ${EndIf}
  ${EndIf}
FunctionEnd

; Asks until the station has ended or the operator gives up; in silent mode
; says why on standard error (or the console it was started from) and ends
; with exit status 2, before anything was changed.
Function ${UN}RefuseWhileStationRuns
  Call ${UN}StationRunning
  ${DoWhile} $R0 != ""
    ${If} ${Silent}
      StrCpy $R2 "Corvanta is running ($INSTDIR\$R0): end it (File > Exit; Ctrl+C in a headless station's console; or stop the service that runs it) and run this again. Nothing was changed.$\r$\n"
      System::Call 'kernel32::GetStdHandle(i -12) p .R3'
      ${If} $R3 == 0
      ${OrIf} $R3 == -1
        System::Call 'kernel32::AttachConsole(i -1) i .R4'
        ${If} $R4 != 0
          System::Call 'kernel32::CreateFileW(w "CONOUT$$", i 0x40000000, i 3, p 0, i 3, i 0, p 0) p .R3'
        ${EndIf}
      ${EndIf}
      ${If} $R3 != 0
      ${AndIf} $R3 != -1
        StrLen $R4 $R2
        System::Call 'kernel32::WriteFile(p R3, m R2, i R4, *i 0, p 0)'
      ${EndIf}
      SetErrorLevel 2
      Quit
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Corvanta is running from $INSTDIR ($R0).$\r$\n$\r$\nEnd it (File > Exit; Ctrl+C in a headless station's console; or stop the service that runs it), then choose Retry. Cancel changes nothing." IDRETRY +3
      SetErrorLevel 2
      Quit
    Call ${UN}StationRunning
  ${Loop}
FunctionEnd
!macroend
!insertmacro STATION_CHECK ""
!insertmacro STATION_CHECK "un."

Function .onInit
  Call RefuseWhileStationRuns
FunctionEnd

Function un.onInit
  Call un.RefuseWhileStationRuns
FunctionEnd

Section "Corvanta" SecMain
  SectionIn RO
  !include "${FILES}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The Start menu for every user of the PC: a station is the PC's, not one operator's.
  SetShellVarContext all
  CreateDirectory "$SMPROGRAMS\Corvanta"
  CreateShortcut "$SMPROGRAMS\Corvanta\Corvanta.lnk" "$INSTDIR\corvanta.exe"
  CreateShortcut "$SMPROGRAMS\Corvanta\Uninstall Corvanta.lnk" "$INSTDIR\uninstall.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Corvanta"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Corvanta"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\corvanta.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ; What Apps and "Programs and Features" show as its size, in KB.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
  !include "${UNFILES}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  SetShellVarContext all
  Delete "$SMPROGRAMS\Corvanta\Corvanta.lnk"
  Delete "$SMPROGRAMS\Corvanta\Uninstall Corvanta.lnk"
  RMDir "$SMPROGRAMS\Corvanta"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
