@ECHO OFF
ECHO QUVIX v3.25 installed  (c) Telkaro-Projekt 2026
SET BOXPFAD=C:\BOX
SET BOXPROG=C:\BOX
SET BOXTEMP=D:
SET BOXMENU=D:
SET BOXTRANS=A:
SET DSZLOG=C:\BOX\GSZ_LOG.99
PROMPT $P$G
PATH C:\DOS;C:\UTIL
SET TEMP=C:\TEMP
KEYB GR,,C:\DOS\KEYBOARD.SYS
ECHO  -----------------------------------------------------
ECHO  ----    Starten Sie die QUVIX einfach mit BOX    ----
ECHO  -----------------------------------------------------

