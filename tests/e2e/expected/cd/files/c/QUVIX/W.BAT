@ECHO OFF
REM Hiermit wird das WATCH-Fenster gestartet
REM W fuer Line-0 eingeben, oder z.B. W 8 fuer Line-8

:weiter
C:
CD %BOXPFAD%
%BOXPROG%\WATCH.EXE %1 %2
if errorlevel 100 goto ende
C:
CD %BOXPFAD%
CALL %BOXPFAD%\BOX.BAT %1
goto weiter
:ende
C:
CD %BOXPFAD%
