@echo off
C:
CD %BOXPFAD%
IF 2 == %1 X00 e 0=COM1,IRQ4 T=2048 R=2048 FIFO=12 DV
IF 1 == %1 X00 e 1=COM2,IRQ3 T=2048 R=2048 FIFO=12 DV
IF 2 == %1 XU LOCK:0:38400:8N1 SET:0:38400:8N1
IF 1 == %1 XU LOCK:1:38400:8N1 SET:1:38400:8N1
IF LOCAL == %2 goto LOC
%BOXPROG%\BBS.EXE %1 %2
goto WEITER
:ENDE_LINE
if exist %BOXPFAD%\!FIDO.%1 CALL %BOXPFAD%\ZT_TOSS.BAT in -p
if exist %BOXPFAD%\!FIDO.%1 DEL %BOXPFAD%\!FIDO.%1 >NUL
if exist %BOXPFAD%\!EVENT%1.BAT CALL %BOXPFAD%\!EVENT%1.BAT
if exist %BOXPFAD%\!EVENT%1.BAT DEL %BOXPFAD%\!EVENT%1.BAT >NUL
C:
cd %BOXPFAD%
%BOXPROG%\BBS.EXE %1 REENTRY %2
:WEITER
if errorlevel 99 goto ende_Line
if errorlevel 9 goto ende
if errorlevel 8 goto P_TAMO
if errorlevel 7 goto S_POINT
if errorlevel 6 goto S_AUTO
if errorlevel 5 goto S_ANRUF
if errorlevel 4 goto SYS_F
if errorlevel 3 goto S_SYSOP
if errorlevel 2 goto MIN_F
if errorlevel 1 goto S_TAMO
goto ende
:S_POINT
%BOXPROG%\ZTPOINT.EXE P%1
goto ENDE_LINE
:S_AUTO
%BOXPROG%\ZTPOINT.EXE %1 AUTO
goto ENDE_LINE
:S_ANRUF
goto ENDE_LINE
:P_TAMO
goto ENDE_LINE
:LOC
%BOXPROG%\BBS.EXE %1 LOCAL
%BOXPROG%\TAMOBBS.EXE %1
goto LOC_W
:S_SYSOP
%BOXPROG%\TAMOBBS.EXE 0
goto SYS_W
:SYS_F
%BOXPROG%\TAMOBBS.EXE 0 FAST
goto SYS_W
:SYS_R
%BOXPROG%\TAMOBBS.EXE 0 REENTRY
:SYS_W
if errorlevel 6 goto SYS_R
if errorlevel 5 CALL %BOXPROG%\CHA0.BAT
if errorlevel 4 CALL %BOXPROG%\PRG0.BAT
if errorlevel 3 goto SYS_R
if errorlevel 2 goto ende
goto SYS_R
:S_TAMO
%BOXPROG%\TAMOBBS.EXE %1
goto MIN_W
:MIN_F
%BOXPROG%\TAMOBBS.EXE %1 FAST
goto MIN_W
:MIN_R
%BOXPROG%\TAMOBBS.EXE %1 REENTRY
:MIN_W
if errorlevel 6 goto MIN_R
if errorlevel 5 CALL %BOXPROG%\CHA%1.BAT
if errorlevel 4 CALL %BOXPROG%\PRG%1.BAT
if errorlevel 3 goto MIN_R
if errorlevel 2 goto ENDE_LINE
goto MIN_R
:LOC_R
%BOXPROG%\TAMOBBS.EXE %1 REENTRY
:LOC_W
if errorlevel 6 goto LOC_R
if errorlevel 5 CALL %BOXPROG%\CHA%1.BAT
if errorlevel 4 CALL %BOXPROG%\PRG%1.BAT
if errorlevel 3 goto LOC_R
if errorlevel 2 goto ende
goto LOC_R
:TOSSEN
IF EXIST %BOXTEMP%\ZT_TOSS.AKT goto FERTIG
CALL %BOXPFAD%\ZT_TOSS.BAT
goto FERTIG
:ende
REM       ---   End  of  Program   ---
C:
CD %BOXPFAD%
IF EXIST %BOXTEMP%\MUSSTOSS.IDX goto TOSSEN
:FERTIG

