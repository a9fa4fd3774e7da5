; The Windows installer: a 64-bit NSIS installer that puts the programs and their notes in
; Program Files, a Start menu entry for the window program, and an uninstaller that takes all
; of it away again. tools/package-windows passes VERSION, OUTFILE and STAGE (the folder
; holding the files) with /D; WINDOW is defined when brevantw.exe is among them. /S installs
; and uninstalls without asking.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!define KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Brevant"

Name "Brevant ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Brevant"
InstallDirRegKey HKLM "${KEY}" "InstallLocation"
ShowInstDetails show

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Brevant"
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File "${STAGE}\brevant.exe"
  File "${STAGE}\README.txt"
  File "${STAGE}\LICENSE.txt"
  File "${STAGE}\brevant.txt"
  !ifdef WINDOW
    File "${STAGE}\brevantw.exe"
    File "${STAGE}\brevantw.txt"
    CreateDirectory "$SMPROGRAMS\Brevant"
    CreateShortcut "$SMPROGRAMS\Brevant\Brevant.lnk" "$INSTDIR\brevantw.exe" "" "$INSTDIR\brevantw.exe" 0
  !endif
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${KEY}" "DisplayName" "Brevant ${VERSION}"
  WriteRegStr HKLM "${KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${KEY}" "Publisher" "Brevant"
  WriteRegStr HKLM "${KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  Delete "$INSTDIR\brevant.exe"
  Delete "$INSTDIR\brevantw.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\brevant.txt"
  Delete "$INSTDIR\brevantw.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Brevant\Brevant.lnk"
  RMDir "$SMPROGRAMS\Brevant"
  DeleteRegKey HKLM "${KEY}"
SectionEnd
