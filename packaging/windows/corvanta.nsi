; The Windows station's installer, made by scripts/windows-package.sh:
;   makensis -DVERSION=2.3 -DVERSION4=2.3.0.0 -DSTAGE=<staged folder> -DFILES=<files.nsh>
;            -DUNFILES=<unfiles.nsh> -DSIZE_KB=<installed size> -DOUTFILE=<setup.exe> corvanta.nsi
; The staged folder holds everything that is installed; files.nsh and
; unfiles.nsh (written by the script) name each file, so that the uninstaller
; removes what it installed and nothing else: the logs under C:\Logfiles (or wherever
; [Logs] Folder points) and the settings in %APPDATA%\Corvanta stay.
; A 64-bit installer for a 64-bit program: it also runs where Windows (or
; wine) has no 32-bit layer, and writes the 64-bit registry and Program Files.
Target amd64-unicode
SetCompressor /SOLID lzma
!include "MUI2.nsh"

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
!ifndef SIZE_KB
  !error "SIZE_KB is not defined"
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
!define MUI_FINISHPAGE_RUN "$INSTDIR\corvanta.exe"
!insertmacro MUI_PAGE_LICENSE "${STAGE}/LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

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
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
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
