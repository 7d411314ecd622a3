@ECHO OFF
REM Demo-Distribution: startet die Installation mit INSTALL.BAT
CALL INSTALL.BAT %1
