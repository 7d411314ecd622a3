@ECHO OFF
REM Startet die Erstinstallation der QUVIX v3.25
REM (mit einer CD-Area-Liste als Parameter: CD-Installation)
TELKARO BATCH %1
